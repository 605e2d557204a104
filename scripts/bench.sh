#!/usr/bin/env bash
# Runs every benchmark side by side and prints one table (Markdown), also kept
# in build/bench/results.md. Every figure is a ratio measured in this run:
#  1. the catalogue on in-memory desktops of 100, 1,000 and 10,000 windows;
#  2. loadWindowList on 500 and 2,000 real Win32 windows under Wine, against
#     a bare enumeration floor;
#  3. quelvane /LIST on 100 and 1,000 windows of real X clients under Xvfb and
#     openbox, against wmctrl -l -x -p and a batched XCB floor, with the round
#     trips each makes, counted through a proxy that delays the server's
#     answers.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh >&2
for package in openbox wmctrl hyperfine python3; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null
done

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
cmake --preset windows -DQUELVANE_BENCHMARKS=ON >/dev/null
cmake --build --preset windows --target win32_catalogue_benchmark >/dev/null

results=build/bench/results.md
mkdir -p build/bench
: >"$results"
say() { echo "$@" | tee -a "$results"; }

# 1. In-memory catalogue.
build/bench/bench/catalogue_benchmark --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.3 --benchmark_format=json >build/bench/catalogue.json 2>/dev/null
say "### Catalogue on an in-memory desktop (\`build/bench/bench/catalogue_benchmark\`)"
say ""
python3 - <<'PY' | tee -a "$results"
import json
runs = json.load(open("build/bench/catalogue.json"))["benchmarks"]
medians = {int(r["run_name"].split("/")[1]): r["ns_per_window"] for r in runs if r.get("aggregate_name") == "median"}
print("| windows | time per window (median of 7) | per window against 1,000 windows |")
print("| --- | --- | --- |")
for windows in sorted(medians):
    print(f"| {windows:,} | {medians[windows] * 1e9:.0f} ns | {medians[windows] / medians[1000]:.2f} |")
PY
say ""

# 2. Win32 under Wine.
say "### Win32 loadWindowList under Wine (\`win32_catalogue_benchmark.exe\`)"
say ""
WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix" xvfb-run -a wine build/windows/bench/win32_catalogue_benchmark.exe 2>/dev/null \
  | tr -d '\r' | tee -a "$results"
say ""

# 2b. quelvane /WATCH under Wine: reaction, new window, idle, memory, burst.
bench/wine_watch_bench.sh | tee -a "$results"
say ""

# 3. X11.
work=$(mktemp -d)
pids=()
cleanup() {
  for fd in 7 8 9 6; do eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
real=$(cat "$work/display")
export DISPLAY=":$real"
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

start_client() {  # $1: name, $2: first number, $3: windows
  mkfifo "$work/$1.in"
  local specs=()
  for i in $(seq "$2" $(($2 + $3 - 1))); do
    specs+=("title=Bench window $i - a realistic title"$'\t'"class=BenchClass")
  done
  build/native/tests/x11/x11_test_client "${specs[@]}" <"$work/$1.in" >"$work/$1.ids" &
  pids+=($!)
}
wait_for_windows() {  # $1: how many wmctrl must see; then let the server settle
  for _ in $(seq 600); do
    if [[ $(wmctrl -l | wc -l) -ge $1 ]]; then
      sleep 2
      return 0
    fi
    sleep 0.1
  done
  echo "the window manager did not take $1 windows" >&2
  return 1
}
cmake --build --preset native --target x11_test_client quelvane >/dev/null
start_client a 1 100
exec 7>"$work/a.in"
wait_for_windows 100

proxy() {  # $1: fake display number, $2: delay in ms
  python3 bench/x11_latency_proxy.py "$1" "$real" "$2" &
  pids+=($!)
  for _ in $(seq 100); do [[ -S /tmp/.X11-unix/X$1 ]] && break; sleep 0.05; done
}
proxy 91 0
proxy 92 20
proxy 93 2
quelvane=build/bench/tool/quelvane
floor=build/bench/bench/x11_floor
median_seconds() {  # the command's median wall time over $1 runs, on display $2
  local runs=$1 display=$2
  shift 2
  DISPLAY=":$display" hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/h.json" "$*" >/dev/null 2>&1
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/h.json"
}
round_trips() {  # $1 runs, $2 delaying display (92: 20 ms, 93: 2 ms), $3 its delay in ms, then the command
  local plain delayed
  plain=$(median_seconds "$1" 91 "${@:4}")
  delayed=$(median_seconds "$1" "$2" "${@:4}")
  python3 -c "print(round(($delayed - $plain) / ($3 / 1000.0)))"
}
measure() {  # $1: windows
  # Two passes in opposite orders, each command's better median kept: the
  # server may still be busy with the window manager's work at first.
  DISPLAY=":$real" hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-a.json" \
    "$quelvane /LIST" "wmctrl -l -x -p" "$floor" >/dev/null 2>&1
  DISPLAY=":$real" hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-b.json" \
    "$floor" "wmctrl -l -x -p" "$quelvane /LIST" >/dev/null 2>&1
  local listed
  listed=$(DISPLAY=":$real" $quelvane /LIST | grep -c '^\[x11_test_client\]' || true)
  local q w f
  q=$(round_trips 5 92 20 $quelvane /LIST)
  f=$(round_trips 5 92 20 $floor)
  # wmctrl waits for each answer, thousands of times: a shorter delay keeps this in bounds.
  w=$(round_trips 1 93 2 wmctrl -l -x -p)
  python3 - "$work/x11-$1" "$1" "$listed" "$q" "$w" "$f" <<'PY' | tee -a "$results"
import json, sys
results = {}
for name in ("a", "b"):
    for r in json.load(open(f"{sys.argv[1]}-{name}.json"))["results"]:
        command = r["command"].split()[0].split("/")[-1]
        results[command] = min(results.get(command, float("inf")), r["median"])
windows, listed, rq, rw, rf = sys.argv[2:7]
q, w, f = results["quelvane"], results["wmctrl"], results["x11_floor"]
print(f"| {int(windows):,} ({listed} listed) | {q*1000:.1f} ms, {rq} | {w*1000:.1f} ms, {rw} | {f*1000:.1f} ms, {rf} | {w/q:.1f} | {q/f:.2f} |")
PY
}
say "### quelvane /LIST on X11 (Xvfb, openbox), whole processes (\`hyperfine\`; round trips through \`bench/x11_latency_proxy.py\`)"
say ""
say "| windows | quelvane: time, round trips | wmctrl -l -x -p: time, round trips | floor: time, round trips | wmctrl / quelvane | quelvane / floor |"
say "| --- | --- | --- | --- | --- | --- |"
measure 100
start_client b 101 300
start_client c 401 300
start_client d 701 300
exec 8>"$work/b.in" 9>"$work/c.in" 6>"$work/d.in"
wait_for_windows 1000
measure 1000
