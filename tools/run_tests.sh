#!/usr/bin/env bash
# Set-up, all builds, then one CTest run: the host tests (sanitizers on) and the
# Windows tests under Wine. CTest's summary line closes the run; a tree that
# registered no test fails. Stopped (SIGTERM, SIGINT, SIGHUP), it ends the build
# or the tests under way and everything they started.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

# The tests' Windows programs run on displays of their own (each window test its
# own Xvfb): a display exported for one's own programs is not theirs. The Wine
# tests' registration drops it too, for plain ctest in a tree.
unset KORVO_WINE_DISPLAY
# Stopped, it ends the build or the tests under way (see run_step).
run_step "$here/build.sh"
tree="$(cat "$KORVO_BUILD/test-tree")"
cd "$KORVO_BUILD/$tree"
status=0
run_step ctest --output-on-failure --no-tests=error -j"${KORVO_JOBS:-$(nproc)}" "$@" || status=$?
exit "$status"
