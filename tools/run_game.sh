#!/usr/bin/env bash
# Set-up, build, then start Velmora under Wine from the game folder: in the
# current X display when there is one; otherwise on a private Xvfb of its own,
# writing a screenshot to build/velmora-screenshot.png once the game has drawn
# its first frame and then closing the game (tools/show_game.py). Either way only
# this game is ended: other Wine programs of the prefix go on.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

run_step "$here/build.sh"   # stopped, it ends the build under way
tree="$(cat "$KORVO_BUILD/test-tree")"
exe="$KORVO_BUILD/$tree/Velmora.exe"
[ -f "$exe" ] || { log "Velmora.exe was not built"; exit 1; }
cd "$KORVO_ROOT/game/data"   # the game reads img/, se/ and map/ from its working folder

if [ -n "${DISPLAY:-}" ]; then
  KORVO_WINE_DISPLAY="$DISPLAY" exec "$here/wine_exec.sh" "$exe"
fi
exec /usr/bin/python3 -B "$here/show_game.py" --screenshot "$KORVO_BUILD/velmora-screenshot.png" "$exe"
