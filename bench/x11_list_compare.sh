#!/usr/bin/env bash
# Two builds of quelvane side by side: /LIST on 1,000 windows of real X
# clients (each with WM_WINDOW_ROLE), timed as whole processes by hyperfine,
# in two passes of opposite order, each build's better median kept. For a
# change to what /LIST reads: the build before it against the build with it.
# Runs on the display in DISPLAY, which openbox manages (bench/display.py --openbox).
# usage: bench/x11_list_compare.sh QUELVANE_BEFORE QUELVANE_AFTER X11_TEST_CLIENT
set -euo pipefail
cd "$(dirname "$0")/.."
before=$1 after=$2 client=$3
work=$(mktemp -d)
pids=()
cleanup() {
  exec 7>&- 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/in"
specs=()
for i in $(seq 1 1000); do
  specs+=("title=Bench window $i - a realistic title"$'\t'"class=BenchClass"$'\t'"instance=bench$i"$'\t'"role=role$i")
done
"$client" "${specs[@]}" <"$work/in" >"$work/ids" 2>/dev/null &
pids+=($!)
exec 7>"$work/in"
# The windows the window manager has taken in, from its _NET_CLIENT_LIST whole
# (wmctrl -l lists at most 1,024).
managed_windows() { xprop -root -notype -len 100000000 _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' | wc -l; }
for _ in $(seq 600); do
  [[ $(managed_windows) -ge 1000 ]] && break
  sleep 0.1
done
[[ $(managed_windows) -ge 1000 ]] || { echo "the window manager did not take 1000 windows" >&2; exit 1; }
sleep 2  # let the server settle after the window manager's work

timeout 300 hyperfine -N --warmup 5 --runs 30 --export-json "$work/a.json" "$before /LIST" "$after /LIST" >/dev/null 2>&1
timeout 300 hyperfine -N --warmup 5 --runs 30 --export-json "$work/b.json" "$after /LIST" "$before /LIST" >/dev/null 2>&1
python3 - "$work/a.json" "$work/b.json" "$before /LIST" "$after /LIST" <<'PY'
import json, sys
best = {}
for path in sys.argv[1:3]:
    for result in json.load(open(path))["results"]:
        best[result["command"]] = min(best.get(result["command"], float("inf")), result["median"])
b, a = best[sys.argv[3]], best[sys.argv[4]]
print(f"| 1,000 windows | before {b * 1000:.1f} ms | after {a * 1000:.1f} ms | ratio {a / b:.3f} |")
PY
