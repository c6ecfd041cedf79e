#!/usr/bin/env bash
# Runs a window test program on a virtual display of its own, so that window tests can run
# side by side (ctest -j): each test's windows, pointer, keyboard focus and window manager
# are its own, and its editors take a lock folder of its own. Listing the tests needs no
# display.
#   ondisplay.sh <program> [arguments...]
set -uo pipefail
for arg in "$@"; do
  [[ $arg == --gtest_list_tests ]] && exec "$@"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-display.XXXXXX")
server=0
finish() {
  ((server)) && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM INT

# The server picks a free display itself and writes its number once it takes
# connections (-displayfd), so two started at the same moment never pick one display.
# Only this machine's clients reach it (no TCP), and it stays up between clients (-noreset).
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -noreset -nolisten tcp 3>"$dir/display" >"$dir/xvfb.err" 2>&1 &
server=$!
number=
read -r number <"$dir/display"
if [[ ! $number =~ ^[0-9]+$ ]]; then
  cat "$dir/xvfb.err" >&2
  echo "ondisplay.sh: the virtual display did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
unset XAUTHORITY
mkdir "$dir/lock"
export QO_LOCK_DIR="$dir/lock"

"$@"
