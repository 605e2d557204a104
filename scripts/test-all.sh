#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test: native, native under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a bounded
# time, the Windows build under Wine in a virtual X display, and the release
# archives (built twice and compared, then installed and run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh all

echo "== native"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

echo "== native with sanitizers"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize

echo "== fuzzing"
scripts/fuzz.sh "${QUELVANE_FUZZ_SECONDS:-60}"

echo "== windows under wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all
# One wineserver for the whole run: each Wine process start is then cheaper.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'wineboot -i >/dev/null 2>&1; wineserver -p; status=0; ctest --preset windows || status=$?; wineserver -k || true; exit $status'

echo "== release archives"
scripts/test-release.sh
