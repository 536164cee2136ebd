# Shared settings of the project's shell tools (sourced, not run).
# Everything installed or built outside the tree lives here, keyed by version,
# so fresh clones (and CI) on the same machine reuse it.
KORVO_CACHE="${KORVO_CACHE:-$HOME/.cache/korvo}"
# The tree's physical path: a checkout reached through a symlink and through its
# real path must name its trees alike, or every build of the one rebuilds the other's.
KORVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
# Ninja reads the compiler's dependency files only up to a "'" in a path, so under
# such a path every object was rebuilt at every build: the tree is then named by a
# link of the cache's, one per tree, whose path holds none (CMake refuses the quote).
if [[ "$KORVO_ROOT" == *"'"* && "$KORVO_CACHE" != *"'"* ]]; then
  korvo_link="$KORVO_CACHE/trees/$(printf %s "$KORVO_ROOT" | sha256sum | cut -c1-16)"
  if [ "$(readlink "$korvo_link" 2>/dev/null)" != "$KORVO_ROOT" ]; then
    # Replaced whole, never missing: other scripts of the tree may be reading it.
    mkdir -p "$KORVO_CACHE/trees"
    ln -s "$KORVO_ROOT" "$korvo_link.$$"
    mv -T "$korvo_link.$$" "$korvo_link"
  fi
  KORVO_ROOT="$korvo_link"
fi
KORVO_BUILD="${KORVO_BUILD:-$KORVO_ROOT/build}"
export KORVO_ROOT KORVO_CACHE KORVO_BUILD

log() { printf '[korvo] %s\n' "$*" >&2; }

# Wine identity used to key the private prefix.
wine_version() { wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' '_' || echo none; }
KORVO_WINEPREFIX_DIR() { echo "$KORVO_CACHE/wine-$(wine_version)"; }

# Can this machine execute 32-bit x86 code? Some kernels run with IA-32 emulation
# off, and then 32-bit Wine cannot start. The answer has to be known before Wine is
# installed, so it comes from a 96-byte static i386 program written here that only
# calls exit(42). KORVO_NO_32BIT=1 answers no on any machine, so the road of such
# machines can be run anywhere.
runs_32bit_code() {
  [ "${KORVO_NO_32BIT:-0}" = 1 ] && return 1
  local probe rc
  mkdir -p "$KORVO_CACHE"   # not /tmp: that may be mounted noexec
  probe="$(mktemp "$KORVO_CACHE/i386-probe.XXXXXX")"
  # ELF header, one loadable program header, then: mov ebx,42; mov eax,1; int 0x80.
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xbb\x2a\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80' > "$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null && rc=0 || rc=$?
  rm -f "$probe"
  [ "$rc" = 42 ]
}

# Runs a command to its end as a step of this script, in a session (and so a
# process group) of its own: a SIGTERM, SIGINT or SIGHUP that reaches this script
# meanwhile is passed to the whole group (the command and everything it started
# that stayed in it; Wine's server and programs are ended by the steps that start
# them), which is waited for; then this script ends with 128 + the signal's
# number. A script stopped while its command ran would otherwise leave it running.
# The command's status.
korvo_step=""
run_step() {
  local status=0
  trap 'end_step 143' TERM; trap 'end_step 130' INT; trap 'end_step 129' HUP
  setsid "$@" & korvo_step=$!
  wait "$korvo_step" || status=$?
  trap - TERM INT HUP
  korvo_step=""
  return "$status"
}
end_step() {  # exit status
  if [ -n "$korvo_step" ]; then
    kill -TERM -- -"$korvo_step" 2>/dev/null || true
    wait "$korvo_step" 2>/dev/null || true
  fi
  exit "$1"
}
