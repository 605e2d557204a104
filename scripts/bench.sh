#!/usr/bin/env bash
# Runs the benchmarks and prints their tables (Markdown). Each section is also
# kept in build/bench/results/NAME.md, and build/bench/results.md gathers every
# section measured so far, in this order:
#   catalogue       the catalogue on in-memory desktops of 100, 1,000 and 10,000 windows
#   ini-reader      reading rule files of 16 MiB: speed and peak heap per byte
#   win32           loadWindowList on 500 and 2,000 real Win32 windows under Wine, against
#                   a bare enumeration floor
#   x11-list        quelvane /LIST on 100 and 1,000 windows of real X clients under Xvfb and
#                   openbox, against wmctrl -l -x -p and a batched XCB floor, with the round
#                   trips each makes, counted through a proxy that delays the server's answers
#   watch-reaction  quelvane /WATCH on 1,000 windows: a held title set back, as the app sees it
#   watch-appear    quelvane /WATCH on 1,000 windows: a matching window opened, to its rename
#   watch-idle      quelvane /WATCH on 1,000 windows doing nothing for 30 s: CPU, wake-ups, calls
#   watch-scale     quelvane /WATCH: a burst of 1,000 title changes on 100, 1,000 and 5,000 windows
#   watch-memory    quelvane /WATCH: resident memory on 100 and 5,000 windows
#   watch-wine      quelvane.exe /WATCH under Wine: reaction, new window, idle, memory, bursts
# Every figure is measured in the same run as what it is compared with.
#
# usage: scripts/bench.sh [NAME...]    (no name: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

all=(catalogue ini-reader win32 x11-list watch-reaction watch-appear watch-idle watch-scale watch-memory watch-wine)
selected=("$@")
((${#selected[@]})) || selected=("${all[@]}")
for name in "${selected[@]}"; do
  [[ " ${all[*]} " == *" $name "* ]] || { echo "unknown benchmark: $name (one of: ${all[*]})" >&2; exit 2; }
done
wants() { [[ " ${selected[*]} " == *" $1 "* ]]; }
wants_prefix() { [[ " ${selected[*]} " == *" $1"* ]]; }

scripts/install-dependencies.sh >&2
for package in hyperfine python3; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null
done

mkdir -p build/bench/results
section=""
say() { echo "$@" | tee -a "build/bench/results/$section.md"; }
begin() {  # $1: the section's name
  section=$1
  : >"build/bench/results/$section.md"
  echo "== $1" >&2
}
gather() {
  local results=build/bench/results.md
  : >"$results"
  for name in "${all[@]}"; do
    [[ -s "build/bench/results/$name.md" ]] && { cat "build/bench/results/$name.md"; echo; } >>"$results"
  done
  return 0
}
trap gather EXIT

targets=()
wants catalogue && targets+=(catalogue_benchmark)
wants ini-reader && targets+=(ini_reader_benchmark)
wants x11-list && targets+=(quelvane x11_floor)
wants_prefix watch- && targets+=(quelvane)
if ((${#targets[@]})); then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target "${targets[@]}" >/dev/null
fi
if wants x11-list || wants_prefix watch-; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target x11_test_client >/dev/null
fi
quelvane=build/bench/tool/quelvane
client=build/native/tests/x11/x11_test_client

if wants catalogue; then
  begin catalogue
  build/bench/bench/catalogue_benchmark --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.3 --benchmark_format=json >build/bench/catalogue.json 2>/dev/null
  say "### Catalogue on an in-memory desktop (\`build/bench/bench/catalogue_benchmark\`)"
  say ""
  python3 bench/bench_tables.py catalogue build/bench/catalogue.json | tee -a "build/bench/results/$section.md"
fi

if wants ini-reader; then
  begin ini-reader
  build/bench/bench/ini_reader_benchmark --benchmark_format=json >build/bench/ini_reader.json 2>/dev/null
  say "### Reading a 16 MiB rule file (\`build/bench/bench/ini_reader_benchmark\`)"
  say ""
  python3 bench/bench_tables.py ini-reader build/bench/ini_reader.json | tee -a "build/bench/results/$section.md"
fi

if wants win32; then
  begin win32
  cmake --preset windows -DQUELVANE_BENCHMARKS=ON >/dev/null
  cmake --build --preset windows --target win32_catalogue_benchmark >/dev/null
  say "### Win32 loadWindowList under Wine (\`win32_catalogue_benchmark.exe\`)"
  say ""
  WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix" timeout 600 xvfb-run -a \
    wine build/windows/bench/win32_catalogue_benchmark.exe 2>/dev/null | tr -d '\r' |
    tee -a "build/bench/results/$section.md"
fi

if wants x11-list; then
  begin x11-list
  work=$(mktemp -d)
  pids=()
  cleanup() {
    for fd in 7 8 9 6; do eval "exec $fd>&-" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
    gather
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
    $client "${specs[@]}" <"$work/$1.in" >"$work/$1.ids" 2>/dev/null &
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
  start_client a 1 100
  exec 7>"$work/a.in"
  wait_for_windows 100

  # Started here, not in a command substitution, so that cleanup knows them.
  for delay in 0 20 2; do
    python3 bench/x11_latency_proxy.py "$real" "$delay" >"$work/proxy-$delay" 2>/dev/null &
    pids+=($!)
  done
  proxy_display() {  # $1: delay in ms; the display number its proxy took
    for _ in $(seq 100); do [[ -s "$work/proxy-$1" ]] && break; sleep 0.05; done
    cat "$work/proxy-$1"
  }
  undelayed=$(proxy_display 0)
  delayed20=$(proxy_display 20)
  delayed2=$(proxy_display 2)
  floor=build/bench/bench/x11_floor
  median_seconds() {  # the command's median wall time over $1 runs, on display $2
    local runs=$1 display=$2
    shift 2
    DISPLAY=":$display" timeout 300 hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/h.json" "$*" >/dev/null 2>&1
    python3 bench/bench_tables.py median "$work/h.json"
  }
  round_trips() {  # $1 runs, $2 delaying display, $3 its delay in ms, then the command
    local plain delayed
    plain=$(median_seconds "$1" "$undelayed" "${@:4}")
    delayed=$(median_seconds "$1" "$2" "${@:4}")
    python3 bench/bench_tables.py round-trips "$plain" "$delayed" "$3"
  }
  measure() {  # $1: windows
    # Two passes in opposite orders, each command's better median kept: the
    # server may still be busy with the window manager's work at first.
    timeout 300 hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-a.json" \
      "$quelvane /LIST" "wmctrl -l -x -p" "$floor" >/dev/null 2>&1
    timeout 300 hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-b.json" \
      "$floor" "wmctrl -l -x -p" "$quelvane /LIST" >/dev/null 2>&1
    local listed q w f
    listed=$($quelvane /LIST | grep -c '^\[x11_test_client\]' || true)
    q=$(round_trips 5 "$delayed20" 20 $quelvane /LIST)
    f=$(round_trips 5 "$delayed20" 20 $floor)
    # wmctrl waits for each answer, thousands of times: a shorter delay keeps this in bounds.
    w=$(round_trips 1 "$delayed2" 2 wmctrl -l -x -p)
    python3 bench/bench_tables.py x11-list-row "$work/x11-$1" "$1" "$listed" "$q" "$w" "$f" |
      tee -a "build/bench/results/$section.md"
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
  cleanup
  trap gather EXIT
  unset DISPLAY
fi

# quelvane /WATCH on a private Xvfb each, driven and timed by bench/x11_watch_bench.py.
watch_bench() {  # $1: the benchmark of x11_watch_bench.py
  timeout 900 python3 bench/x11_watch_bench.py "$1" --quelvane "$quelvane" --client "$client" |
    tee -a "build/bench/results/$section.md"
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

if wants watch-reaction; then
  begin watch-reaction
  say "### quelvane /WATCH on X11 (Xvfb): a held title set back (\`bench/x11_watch_bench.py reaction\`)"
  say ""
  say "The client resets its window's title 200 times, 200-300 ms apart, and times"
  say "from its change to the held title being back, as the server tells it."
  say ""
  say "| windows | resets | p50 | p99 | worst | lost | set-backs written |"
  say "| --- | --- | --- | --- | --- | --- | --- |"
  watch_bench reaction
  say ""
  say "Load average at the end: $(load) (2 cores)."
fi

if wants watch-appear; then
  begin watch-appear
  say "### quelvane /WATCH on X11 (Xvfb): a matching window opened (\`bench/x11_watch_bench.py appear\`)"
  say ""
  say "The client opens a window the rule matches (then closes it), 60 times, 200-300 ms"
  say "apart, and times from its creation and mapping to its new title."
  say ""
  say "| windows | windows opened | p50 | p99 | worst | lost |"
  say "| --- | --- | --- | --- | --- | --- |"
  watch_bench appear
  say ""
  say "Load average at the end: $(load) (2 cores)."
fi

if wants watch-idle; then
  begin watch-idle
  say "### quelvane /WATCH on X11 (Xvfb): 30 s with nothing happening (\`bench/x11_watch_bench.py idle\`)"
  say ""
  say "CPU time from \`/proc/PID/schedstat\` (nanoseconds) and \`/proc/PID/stat\` (utime + stime,"
  say "in clock ticks); context switches from \`/proc/PID/status\`; system calls counted by"
  say "\`strace -c -f -p PID\`, attached for the same 30 s."
  say ""
  say "| windows | stretch | CPU (schedstat) | CPU (stat) | voluntary switches | involuntary switches | system calls | lines written |"
  say "| --- | --- | --- | --- | --- | --- | --- | --- |"
  watch_bench idle
fi

if wants watch-scale; then
  begin watch-scale
  say "### quelvane /WATCH on X11 (Xvfb): a burst of title changes (\`bench/x11_watch_bench.py scale\`)"
  say ""
  say "The client changes the titles of windows no rule cares about as fast as it can, then"
  say "the held window's title, and times until that one is set back (median of 9 bursts; the"
  say "desktops run side by side and take turns, so that the machine's load falls on all alike)."
  say "X delivers events in order, so the set-back comes only after quelvane has taken in every"
  say "change before it: the whole burst is handled in that time. On 100 windows, 1,000 changes"
  say "fall ten on each window, and the changes of one window that arrive together are read once;"
  say "99 changes, one per window, compare the desktops with nothing folded. Server: the same"
  say "requests sent again with nobody to react, until the server answers one behind them."
  say ""
  say "| windows | changes | burst to set-back | server alone | changes handled per second | against 5,000 windows, same changes |"
  say "| --- | --- | --- | --- | --- | --- |"
  watch_bench scale
  say ""
  say "Load average at the end: $(load) (2 cores)."
fi

if wants watch-memory; then
  begin watch-memory
  say "### quelvane /WATCH on X11 (Xvfb): resident memory (\`bench/x11_watch_bench.py memory\`)"
  say ""
  say "After the first pass and one title change of every window."
  say ""
  say "| windows | VmRSS | VmHWM |"
  say "| --- | --- | --- |"
  watch_bench memory
fi

if wants watch-wine; then
  begin watch-wine
  timeout 900 bench/wine_watch_bench.sh | tee -a "build/bench/results/$section.md"
fi
