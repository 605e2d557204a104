#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds quelvane and runs it with the given
# arguments, for example: scripts/run.sh /LIST
#
# On Linux it runs the native tool on the current X display. With no display
# it shows the whole job on a throwaway virtual display instead: a few sample
# windows, a sample rule file beside a copy of the tool, then /LIST, the rule
# run, and /LIST again.
# QUELVANE_TARGET=windows runs the Windows quelvane.exe under Wine instead.
# Only what the chosen run needs is installed: scripts/test-all.sh installs
# the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${QUELVANE_TARGET:-native}" == windows ]]; then
  scripts/install-dependencies.sh windows >&2
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target quelvane >/dev/null
  export WINEDEBUG=-all
  if [[ -n "${DISPLAY:-}" ]]; then exec wine build/windows/tool/quelvane.exe "$@"; fi
  exec xvfb-run -a wine build/windows/tool/quelvane.exe "$@"
fi

scripts/install-dependencies.sh native >&2
# The demo preset builds the two programs alone, quickly: one translation unit
# for several sources, at -O1 (the tests and the release keep their flags).
cmake --preset demo >/dev/null
cmake --build --preset demo --target quelvane x11_test_client >/dev/null

if [[ -n "${DISPLAY:-}" ]]; then
  exec build/demo/tool/quelvane "$@"
fi

# No display: the demo, with the tests' X client for sample windows.
exec scripts/demo.sh build/demo/tool/quelvane build/demo/tests/x11/x11_test_client
