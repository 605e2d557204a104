#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds quelvane.exe and runs it under Wine
# with the given arguments, for example: scripts/run.sh /LIST
# Without a display it runs in a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh >&2
cmake --preset windows >/dev/null
cmake --build --preset windows --target quelvane >/dev/null
export WINEDEBUG=-all
if [[ -n "${DISPLAY:-}" ]]; then
  exec wine build/windows/tool/quelvane.exe "$@"
fi
exec xvfb-run -a wine build/windows/tool/quelvane.exe "$@"
