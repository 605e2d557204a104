#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test: native, native under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a bounded
# time, the Windows build under Wine in a virtual X display, and the release
# archives (built twice and compared, then installed and run).
#
# The stages run in two lanes side by side, since much of each stage waits on
# X servers, Wine and timers rather than on the two cores:
#   linux:   native, sanitize, fuzzing
#   windows: windows (build, then the tests under Wine), release, first-run
# Within a lane the stages run one after another; within a stage the test
# presets run tests side by side (doc/development.md, Tests). The windows lane holds the
# one Wine prefix (build/wine-prefix); every X test starts its own X server,
# so no two stages share a display. The release stage builds the native X test
# client too, so it starts only once the native stage has built it.
# Each stage writes to build/test-all/STAGE.log, shown whole when the stage
# ends; a failed stage ends its lane and fails the run. The time of every
# stage is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh all

logs=$PWD/build/test-all
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

# stage NAME COMMAND...: runs COMMAND with its output in NAME.log; records
# NAME's time and status, shows its log, and fails as COMMAND fails.
stage() {
  local name=$1 status=0 begin=$SECONDS cpu_file="$logs/cpu.$BASHPID" cpu_before cpu_after
  shift
  echo "== $name: started after $(clock $((SECONDS - started)))"
  children_cpu >"$cpu_file" && read -r cpu_before <"$cpu_file"
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  children_cpu >"$cpu_file" && read -r cpu_after <"$cpu_file"
  echo "$name $((SECONDS - begin)) $status $((cpu_after - cpu_before))" >>"$logs/times"
  # One stage's log at a time, never interleaved with the other lane's.
  {
    flock 3
    echo "== $name: $( ((status)) && echo "FAILED with status $status" || echo passed) in $(clock $((SECONDS - begin)))"
    cat "$logs/$name.log"
    echo "== end of $name"
  } 3>"$logs/print.lock"
  return "$status"
}

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# The CPU seconds (user and system) of this shell's finished children so far:
# with the time taken, it tells a slow stage from a machine busy with others.
# (times runs in this shell, not in a subshell, which has no children yet;
# so does every use of BASHPID, the lane's own process.)
children_cpu() {
  local times_file="$logs/times.$BASHPID"
  times >"$times_file"
  tail -1 "$times_file" |
    awk '{ total = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] } printf "%d\n", total }'
}

# A stage runs where errexit does not apply (its status is taken), so each
# step is chained to the one before with &&.
native() {
  cmake --preset native && cmake --build --preset native && touch "$logs/native-built" && ctest --preset native
}

sanitize() { cmake --preset sanitize && cmake --build --preset sanitize && ctest --preset sanitize; }

fuzzing() { scripts/fuzz.sh "${QUELVANE_FUZZ_SECONDS:-60}"; }

# The README's first command, as a new user runs it on a machine without a
# display: its own build (the demo preset) and the demo on a virtual display.
first_run() {
  env -u DISPLAY scripts/run.sh /LIST | tee "$logs/first-run.out" || return 1
  grep -qxF "[x11_test_client] - Scratch pad - {Notepad}" "$logs/first-run.out" &&
    grep -qxF "[x11_test_client] - Sums - {CalcFrame}" "$logs/first-run.out" ||
    { echo "the demo did not rename its sample windows"; return 1; }
}

windows() {
  cmake --preset windows && cmake --build --preset windows &&
    # One wineserver for the whole run: each Wine process start is then cheaper.
    WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
      'wineboot -i >/dev/null 2>&1; wineserver -p; status=0; ctest --preset windows || status=$?; wineserver -k || true; exit $status'
}

release() {
  # The native stage owns build/native until its build is done.
  while [[ ! -e "$logs/native-built" ]]; do
    [[ -e "$logs/linux-done" ]] && { echo "the native build failed: no X test client to check the release with"; return 1; }
    sleep 2
  done
  scripts/test-release.sh
}

# A lane goes on while its stages pass (each stage's status is taken, so no
# command inside one ends the lane by itself).
linux_lane() {
  local status=0
  stage native native && stage sanitize sanitize && stage fuzzing fuzzing || status=$?
  touch "$logs/linux-done"
  return $status
}
windows_lane() {
  local status=0
  stage windows windows && stage release release && stage first-run first_run || status=$?
  return $status
}

linux_lane &
linux=$!
windows_lane &
windows=$!
failed=0
wait $linux || failed=1
wait $windows || failed=1

echo
echo "== time per stage (two lanes side by side; the run took $(clock $((SECONDS - started)))," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
printf '  %-9s %7s %7s  %s\n' stage time CPU result
for name in native sanitize fuzzing windows release first-run; do
  read -r _ seconds status cpu < <(grep "^$name " "$logs/times" || echo "$name 0 - 0")
  case $status in
    -) result="not run" ;;
    0) result=passed ;;
    *) result="FAILED ($status)" ;;
  esac
  printf '  %-9s %7s %7s  %s\n' "$name" "$(clock "$seconds")" "$(clock "$cpu")" "$result"
done
if ((failed)); then
  echo "test-all: FAILED; the logs are in build/test-all/"
  exit 1
fi
echo "test-all: passed"
