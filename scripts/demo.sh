#!/usr/bin/env bash
# The whole job of quelvane on a throwaway virtual X display: a few sample
# windows, a sample rule file, then /LIST, the rule run, and /LIST again.
# Usage: scripts/demo.sh QUELVANE X11_TEST_CLIENT
# The sample windows come from the X client of the tests
# (tests/x11/x11_test_client.cpp, built with them). The rule file lies beside
# a copy of QUELVANE; with QUELVANE_DEMO_RULES=user-config QUELVANE runs where
# it is, as an installed one does, with the rule file in a fresh
# $XDG_CONFIG_HOME/quelvane/, and `quelvane /?` shows which file it uses.
set -euo pipefail
tool=$1 client=$2

demo=$(mktemp -d)
cleanup() {
  exec 7>&- 2>/dev/null || true
  [[ -n "${client_pid:-}" ]] && kill "$client_pid" 2>/dev/null || true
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
"$client" \
  $'title=Untitled - Notepad\tclass=Notepad' \
  $'title=Calculator\tclass=CalcFrame' \
  $'title=Build log\tclass=XTerm' \
  $'title=Build log\tclass=XTerm' \
  $'title=Palette\tclass=Tools\ttype=UTILITY' \
  <"$demo/keep" >"$demo/ids" &
client_pid=$!
exec 7>"$demo/keep"
for _ in $(seq 100); do grep -q ready "$demo/ids" 2>/dev/null && break; sleep 0.05; done

if [[ "${QUELVANE_DEMO_RULES:-beside}" == user-config ]]; then
  export XDG_CONFIG_HOME="$demo/config"
  rules="$XDG_CONFIG_HOME/quelvane/quelvane.ini"
  mkdir -p "$(dirname "$rules")"
  quelvane=$tool
else
  cp "$tool" "$demo/quelvane"
  quelvane=$demo/quelvane
  rules="$demo/quelvane.ini"
fi
cat >"$rules" <<'INI'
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
if [[ "${QUELVANE_DEMO_RULES:-beside}" == user-config ]]; then
  echo "### quelvane /?"
  "$quelvane" /?
  echo
fi
echo "### quelvane /LIST"
"$quelvane" /LIST
echo
echo "### The rule file $rules:"
cat "$rules"
echo
echo "### quelvane"
"$quelvane"
echo
echo "### quelvane /LIST"
"$quelvane" /LIST
