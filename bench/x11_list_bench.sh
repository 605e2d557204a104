#!/usr/bin/env bash
# quelvane /LIST and a rule run (a rule file with no rules: the catalogue and
# every window's title record read) on 1,000 and 5,000 windows of real X
# clients, against a batched XCB floor that makes /LIST's own requests
# (bench/x11_floor.cpp) and, up to 1,000 windows, wmctrl -l -x -p (which never
# lists more than 1,024); timed as whole processes by hyperfine. The round
# trips each makes are counted through bench/x11_latency_proxy.py, which
# delays the server's answers. Runs on the display in DISPLAY (bench/display.py)
# and starts openbox on it itself. Prints the rows of its Markdown table.
# usage: bench/x11_list_bench.sh QUELVANE X11_FLOOR X11_TEST_CLIENT
set -euo pipefail
cd "$(dirname "$0")/.."
quelvane=$1 floor=$2 client=$3
real=${DISPLAY#:}

work=$(mktemp -d)
pids=()
fds=()
cleanup() {
  for fd in "${fds[@]}"; do eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The rule run reads quelvane.ini beside the program: a copy of it, beside an empty one.
mkdir "$work/rules"
cp "$quelvane" "$work/rules/quelvane"
: >"$work/rules/quelvane.ini"
rule_run=$work/rules/quelvane

started=0
start_clients() {  # up to $1 windows in all, 1,000 to a client
  while ((started < $1)); do
    local count=$(($1 - started > 1000 ? 1000 : $1 - started)) specs=() name=c$started
    for i in $(seq $((started + 1)) $((started + count))); do
      specs+=("title=Bench window $i - a realistic title"$'\t'"class=BenchClass")
    done
    mkfifo "$work/$name.in"
    "$client" "${specs[@]}" <"$work/$name.in" >"$work/$name.ids" 2>/dev/null &
    pids+=($!)
    # The client lives while this end of its pipe is open.
    local fd
    exec {fd}>"$work/$name.in"
    fds+=("$fd")
    started=$((started + count))
  done
}
# The windows the window manager has taken in, from its _NET_CLIENT_LIST whole
# (wmctrl -l lists at most 1,024).
managed_windows() { xprop -root -notype -len 100000000 _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' | wc -l; }
# openbox takes windows in ever more slowly as they grow (a minute for 600 of
# 1,000 on two loaded cores, nine for 4,300 of 5,000): the bound is five
# minutes for every 1,000.
wait_for_windows() {  # $1: how many the window manager must have taken in; then let the server settle
  for _ in $(seq $(($1 * 3))); do
    if (($(managed_windows) >= $1)); then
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
  DISPLAY=":$display" timeout 600 hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/h.json" "$*" >/dev/null 2>&1
  python3 bench/bench_tables.py median "$work/h.json"
}
round_trips() {  # $1 runs, $2 delaying display, $3 its delay in ms, then the command
  local plain delayed
  plain=$(median_seconds "$1" "$undelayed" "${@:4}")
  delayed=$(median_seconds "$1" "$2" "${@:4}")
  python3 bench/bench_tables.py round-trips "$plain" "$delayed" "$3"
}
measure() {  # $1: windows
  local commands=("$quelvane /LIST" "$rule_run" "$floor") w=-
  # wmctrl stops at 1,024 windows: past that it would list fewer than the others.
  (($1 <= 1024)) && commands+=("wmctrl -l -x -p")
  # Two passes in opposite orders, each command's better median kept: the
  # server may still be busy with the window manager's work at first.
  timeout 600 hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-a.json" "${commands[@]}" >/dev/null 2>&1
  local reversed=()
  for ((i = ${#commands[@]} - 1; i >= 0; i--)); do reversed+=("${commands[i]}"); done
  timeout 600 hyperfine -N --warmup 5 --runs 20 --export-json "$work/x11-$1-b.json" "${reversed[@]}" >/dev/null 2>&1
  local listed q r f
  listed=$($quelvane /LIST | grep -c '^\[x11_test_client\]' || true)
  q=$(round_trips 5 "$delayed20" 20 $quelvane /LIST)
  r=$(round_trips 5 "$delayed20" 20 $rule_run)
  f=$(round_trips 5 "$delayed20" 20 $floor)
  # wmctrl waits for each answer, thousands of times: a shorter delay keeps this in bounds.
  (($1 <= 1024)) && w=$(round_trips 1 "$delayed2" 2 wmctrl -l -x -p)
  python3 bench/bench_tables.py x11-list-row "$work/x11-$1" "$1" "$listed" "$q" "$r" "$f" "$w"
}

# openbox takes windows in ever more slowly as they grow, whether they are
# mapped while it runs or were open when it started (about 3,800 of 5,000 in
# seven minutes after its start): it is started (again) once each desktop's
# windows are open, so that the clients are not held back meanwhile.
# It is stopped before more windows open, killed outright: a busy openbox may
# take long to get to SIGTERM, and the server puts its clients' windows back
# on the root when its connection goes.
wm=
stop_window_manager() {
  [[ -n $wm ]] || return 0
  kill -KILL "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=
}
start_window_manager() {
  stop_window_manager
  openbox >/dev/null 2>&1 &
  wm=$!
  pids+=("$wm")
  for _ in $(seq 200); do wmctrl -m >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "openbox did not start" >&2
  return 1
}
clients_ready() {  # every client has made its windows
  local name
  for name in "$work"/*.ids; do
    grep -qx ready "$name" 2>/dev/null || return 1
  done
}
wait_for_clients() {
  for _ in $(seq 3000); do clients_ready && return 0; sleep 0.1; done
  echo "the clients did not make their windows" >&2
  return 1
}

start_clients 1000
wait_for_clients
start_window_manager
wait_for_windows 1000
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

measure 1000
stop_window_manager
start_clients 5000
wait_for_clients
start_window_manager
wait_for_windows 5000
measure 5000
