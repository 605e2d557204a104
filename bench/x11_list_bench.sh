#!/usr/bin/env bash
# quelvane /LIST on 100 and 1,000 windows of real X clients, against
# wmctrl -l -x -p and a batched XCB floor (bench/x11_floor.cpp), timed as whole
# processes by hyperfine; the round trips each makes are counted through
# bench/x11_latency_proxy.py, which delays the server's answers. Runs on the
# display in DISPLAY, which openbox manages (bench/display.py --openbox).
# Prints the rows of its Markdown table.
# usage: bench/x11_list_bench.sh QUELVANE X11_FLOOR X11_TEST_CLIENT
set -euo pipefail
cd "$(dirname "$0")/.."
quelvane=$1 floor=$2 client=$3
real=${DISPLAY#:}

work=$(mktemp -d)
pids=()
cleanup() {
  for fd in 7 8 9 6; do eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_client() {  # $1: name, $2: first number, $3: windows
  mkfifo "$work/$1.in"
  local specs=()
  for i in $(seq "$2" $(($2 + $3 - 1))); do
    specs+=("title=Bench window $i - a realistic title"$'\t'"class=BenchClass")
  done
  "$client" "${specs[@]}" <"$work/$1.in" >"$work/$1.ids" 2>/dev/null &
  pids+=($!)
}
# The windows the window manager has taken in, from its _NET_CLIENT_LIST whole
# (wmctrl -l lists at most 1,024).
managed_windows() { xprop -root -notype -len 100000000 _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' | wc -l; }
# openbox takes windows in ever more slowly as they grow (a minute for 600 of
# 1,000 on two loaded cores): the bound is five minutes.
wait_for_windows() {  # $1: how many the window manager must have taken in; then let the server settle
  for _ in $(seq 3000); do
    if [[ $(managed_windows) -ge $1 ]]; then
      sleep 2
      return 0
    fi
    sleep 0.1
  done
  echo "the window manager did not take $1 windows" >&2
  return 1
}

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
  # wmctrl reads at most 1,024 windows of the client list: past that it is no peer.
  local peer=()
  (($1 <= 1024)) && peer=("wmctrl -l -x -p")
  # Two passes in opposite orders, each command's better median kept: the
  # server may still be busy with the window manager's work at first.
  timeout 300 hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-a.json" \
    "$quelvane /LIST" "${peer[@]}" "$floor" >/dev/null 2>&1
  timeout 300 hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-b.json" \
    "$floor" "${peer[@]}" "$quelvane /LIST" >/dev/null 2>&1
  local listed q w=- f
  listed=$($quelvane /LIST | grep -c '^\[x11_test_client\]' || true)
  q=$(round_trips 5 "$delayed20" 20 $quelvane /LIST)
  f=$(round_trips 5 "$delayed20" 20 $floor)
  # wmctrl waits for each answer, thousands of times: a shorter delay keeps this in bounds.
  ((${#peer[@]})) && w=$(round_trips 1 "$delayed2" 2 wmctrl -l -x -p)
  python3 bench/bench_tables.py x11-list-row "$work/x11-$1" "$1" "$listed" "$q" "$w" "$f"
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

measure 100
start_client b 101 300
start_client c 401 300
start_client d 701 300
exec 8>"$work/b.in" 9>"$work/c.in" 6>"$work/d.in"
wait_for_windows 1000
measure 1000
