#!/usr/bin/env bash
# The project's private Wine prefixes, kept outside the tree and keyed by the Wine
# version, created once. A prefix is one Windows desktop with its own server, and
# window tests must not meet each other's windows or focus, nor any other
# program's: CTest runs them on several desktops at once, one test a desktop
# (cmake/KorvoWineTestRegistration.cmake), so each architecture has a prefix per
# desktop. Desktop 0 is the plain one, which every run not handed a desktop uses
# (the tests that open no window, one's own programs, the game command); the
# window tests take desktops 1 to N, which nothing else uses.
#   tools/wine_prefix.sh [win32|win64...]   create every desktop's prefix that is missing
#                                           (default: the architecture this machine runs)
#   tools/wine_prefix.sh --run ARCH         create this run's prefix if it is missing
#   tools/wine_prefix.sh --env ARCH         print this run's environment for running programs
#   tools/wine_prefix.sh --desktops         print N, the number of the window tests' desktops
# A run's desktop is the one CTest handed it (CTEST_RESOURCE_GROUP_0_DESKTOP, "id:N,slots:1").
# KORVO_WINE_DESKTOPS sets N (default: a quarter of the processors, at least two).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

# KORVO_WINE_ROOT gives a build its own prefixes, so window tests of builds run
# side by side do not see each other's windows.
wine_root="${KORVO_WINE_ROOT:-$KORVO_CACHE/wine}"

desktop_count() {
  local n=$(( $(nproc) / 4 ))
  echo "${KORVO_WINE_DESKTOPS:-$(( n < 2 ? 2 : n ))}"
}

run_desktop() {
  local id="${CTEST_RESOURCE_GROUP_0_DESKTOP:-}"
  id="${id#id:}"; id="${id%%,*}"
  case "$id" in ''|*[!0-9]*) echo 0 ;; *) echo "$id" ;; esac
}

env_for() {  # arch desktop
  local arch="$1" desktop="$2" loader server suffix=""
  if [ "$arch" = win32 ]; then loader=/usr/lib/wine/wine; server=/usr/lib/wine/wineserver32
  else loader=/usr/lib/wine/wine64; server=/usr/lib/wine/wineserver64; fi
  [ "$desktop" = 0 ] || suffix="-desktop$desktop"
  local version; version="$("$loader" --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' '_' || echo unknown)"
  cat <<ENV
export WINEPREFIX="$wine_root/$arch-$version$suffix"
export WINEARCH="$arch"
export WINELOADER="$loader"
export WINESERVER="$server"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export HOME="$wine_root/home"
export LC_ALL=ja_JP.UTF-8
ENV
}

# Can this machine execute 32-bit code (and so run 32-bit Wine)?
runs_32bit() { runs_32bit_code && /usr/lib/wine/wine --version >/dev/null 2>&1; }

# Ends the prefix's Wine server and every Wine process of the prefix, and waits
# for the server's end.
end_wine_server() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}

# Run in a subshell of its own (create_prefixes): it sets the prefix's environment.
create_prefix() {  # arch desktop
  eval "$(env_for "$1" "$2")"
  mkdir -p "$HOME" "$(dirname "$WINEPREFIX")"
  # A null ALSA device: sound APIs open and play into nothing.
  [ -f "$HOME/.asoundrc" ] || printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
  exec 8>"$WINEPREFIX.lock"
  flock 8
  if [ ! -f "$WINEPREFIX/.korvo-ready" ]; then
    log "creating the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    # On a display of its own: prefixes may be created side by side. Stopped,
    # it ends the display and every Wine process of the half-made prefix.
    maker=""
    trap 'kill $maker 2>/dev/null; wait $maker || true; end_wine_server; exit 143' TERM INT HUP
    /usr/bin/python3 -B "$here/xvfb_display.py" \
      sh -c '"$WINELOADER" wineboot -i >/dev/null 2>&1; "$WINESERVER" -w' & maker=$!
    wait $maker || true
    trap - TERM INT HUP
    [ -f "$WINEPREFIX/system.reg" ] || { log "wineboot failed for $WINEPREFIX"; exit 1; }
    touch "$WINEPREFIX/.korvo-ready"
  fi
}

# Side by side (each takes Wine half a minute or more), ended on any signal: this
# script ends once each creation has ended what it started.
create_prefixes() {  # "arch desktop"...
  local pair pid failed=0
  creating=()   # not local: the EXIT trap reads it once the function has been left
  trap 'kill "${creating[@]}" 2>/dev/null || true; wait' EXIT
  trap 'exit 143' TERM; trap 'exit 130' INT; trap 'exit 129' HUP
  for pair in "$@"; do create_prefix $pair & creating+=($!); done
  for pid in "${creating[@]}"; do wait "$pid" || failed=1; done
  trap - EXIT
  return $failed
}

case "${1:-}" in
  --env) env_for "$2" "$(run_desktop)"; exit 0 ;;
  --run) create_prefixes "$2 $(run_desktop)"; exit ;;
  --desktops) desktop_count; exit 0 ;;
esac

arches=("$@")
if [ ${#arches[@]} -eq 0 ]; then
  if runs_32bit; then arches=(win32); else arches=(win64); fi
fi
pairs=()
for a in "${arches[@]}"; do
  for ((d = 0; d <= $(desktop_count); d++)); do pairs+=("$a $d"); done
done
create_prefixes "${pairs[@]}"
