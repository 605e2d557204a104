#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds quelvane and runs it with the given
# arguments, for example: scripts/run.sh /LIST
#
# On Linux it runs the native tool on the current X display. With no display
# it shows the whole job on a throwaway virtual display instead: a few sample
# windows, a sample rule file beside a copy of the tool, then /LIST, the rule
# run, and /LIST again.
# QUELVANE_TARGET=windows runs the Windows quelvane.exe under Wine instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh >&2

if [[ "${QUELVANE_TARGET:-native}" == windows ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target quelvane >/dev/null
  export WINEDEBUG=-all
  if [[ -n "${DISPLAY:-}" ]]; then exec wine build/windows/tool/quelvane.exe "$@"; fi
  exec xvfb-run -a wine build/windows/tool/quelvane.exe "$@"
fi

cmake --preset native >/dev/null
cmake --build --preset native --target quelvane x11_test_client >/dev/null

if [[ -n "${DISPLAY:-}" ]]; then
  exec build/native/tool/quelvane "$@"
fi

# No display: the demo.
demo=$(mktemp -d)
cleanup() {
  exec 7>&- 2>/dev/null || true
  [[ -n "${client:-}" ]] && kill "$client" 2>/dev/null || true
  [[ -n "${server:-}" ]] && kill "$server" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$demo/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [[ -s "$demo/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(cat "$demo/display")"

# The sample windows live as long as the client's standard input stays open.
mkfifo "$demo/keep"
build/native/tests/x11/x11_test_client \
  $'title=Untitled - Notepad\tclass=Notepad' \
  $'title=Calculator\tclass=CalcFrame' \
  $'title=Build log\tclass=XTerm' \
  $'title=Build log\tclass=XTerm' \
  $'title=Palette\tclass=Tools\ttype=UTILITY' \
  <"$demo/keep" >"$demo/ids" &
client=$!
exec 7>"$demo/keep"
for _ in $(seq 100); do grep -q ready "$demo/ids" 2>/dev/null && break; sleep 0.05; done

cp build/native/tool/quelvane "$demo/quelvane"
cat >"$demo/quelvane.ini" <<'INI'
[_default]
exe=x11_test_client

[Editor]
title=Untitled - Notepad
settitle=Scratch pad

[Calculator]
class=CalcFrame
settitle=Sums

[Build log]
title=Build log
settitle=never: two windows share this title, so neither is catalogued

[No new title]
class=Notepad
INI

echo "### On virtual display $DISPLAY, with five sample windows (two alike, one a tool window)."
echo "### quelvane /LIST"
"$demo/quelvane" /LIST
echo
echo "### The rule file beside it:"
cat "$demo/quelvane.ini"
echo
echo "### quelvane"
"$demo/quelvane"
echo
echo "### quelvane /LIST"
"$demo/quelvane" /LIST
