#!/usr/bin/env bash
# quelvane.exe /WATCH under Wine (Xvfb), timed by bench/win32_watch_benchmark.cpp,
# a client that owns the windows: reaction time to a title the application
# changed, time to rename a new window, the time for a burst of unrelated title
# changes at two desktop sizes; and from Linux, while the client changes
# nothing, quelvane's CPU time, context switches and system calls over 30 s,
# and its resident memory. Prints the rows of its Markdown table. Runs on the
# display in DISPLAY (bench/display.py), with the Windows build's quelvane and
# win32_watch_benchmark built (scripts/bench.sh watch-wine does all that).
# Usage: bench/wine_watch_bench.sh [RESETS [WINDOWS [MORE-WINDOWS]]] (200, 1000, 5000)
#        bench/wine_watch_bench.sh --unannounced [CHANGES [WINDOWS]] (100, 1000): the keeper's own look
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "$@"; }

# The Linux process of the quelvane.exe whose command line holds $1 (grep's
# own command line holds it too: Wine shows quelvane.exe's path first).
process_of() {
  local file pid
  for file in $(grep -lzF -e "$1" /proc/[0-9]*/cmdline 2>/dev/null || true); do
    pid=${file#/proc/}
    pid=${pid%/cmdline}
    if [[ $(tr '\0' '\n' 2>/dev/null <"$file" | head -n 1) == *quelvane.exe ]]; then
      echo "$pid"
      return
    fi
  done
}

# CPU time in ns and context switches, summed over the process's threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f\n", sum }' || true; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { sum += $2 } END { printf "%.0f\n", sum }' || true
}

measure_idle() {  # $1: seconds, $2: process
  local cpu0 sw0 cpu1 sw1 calls
  [[ -n $2 ]] || { echo "quelvane's process was not found" >&2; return 0; }
  : >"$work/strace.txt"
  cpu0=$(cpu_ns "$2")
  sw0=$(switches "$2")
  timeout -s INT "$1" strace -f -c -p "$2" -o "$work/strace.txt" 2>/dev/null || true
  cpu1=$(cpu_ns "$2")
  sw1=$(switches "$2")
  # strace's summary ends with a "total" row; none when nothing was called.
  calls=$(awk '$NF == "total" { print ($4 ~ /^[0-9]+$/) ? $4 : $3 }' "$work/strace.txt")
  say "| idle: $1 s with no desktop changes | CPU $(((cpu1 - cpu0) / 1000)) us | $((sw1 - sw0)) context switches | ${calls:-0} system calls |"
}

measure_memory() {  # $1: windows, $2: process
  [[ -n $2 ]] || { echo "quelvane's process was not found" >&2; return 0; }
  say "| memory at $1 windows on the desktop | resident $(awk '/VmRSS/ { print $2 }' /proc/"$2"/status) kB | peak $(awk '/VmHWM/ { print $2 }' /proc/"$2"/status) kB | |"
}

work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all
# The server needs the prefix's directory; wineboot fills it on a fresh clone.
mkdir -p "$WINEPREFIX"
wineserver -p  # one server for the whole run
wineboot -i >/dev/null 2>&1

load() { cut -d ' ' -f 1 /proc/loadavg; }
load_before=$(load)
# The client's lines drive the measurements from Linux.
while IFS= read -r line; do
  line=${line%$'\r'}
  case $line in
    "measure idle "*) read -r _ _ seconds part <<<"$line"; measure_idle "$seconds" "$(process_of "$part")" ;;
    "measure memory-"*) read -r _ what _ part <<<"$line"; measure_memory "${what#memory-}" "$(process_of "$part")" ;;
    "measure cpu-before-"*) read -r _ what _ part <<<"$line"; burst_cpu_before=$(cpu_ns "$(process_of "$part")") ;;
    "measure cpu-after-"*)
      read -r _ what _ part <<<"$line"
      say "| quelvane's CPU time for the 5 bursts at ${what#cpu-after-} windows (the next row) | $((($(cpu_ns "$(process_of "$part")") - burst_cpu_before) / 1000000)) ms | | |" ;;
    "|"*) say "$line" ;;
    *) echo "$line" >&2 ;;
  esac
done < <(wine build/windows/bench/win32_watch_benchmark.exe build/windows/tool/quelvane.exe "$@" 2>&1)
say "| machine load (1-minute average, $(nproc) cores) | at the start: $load_before | at the end: $(load) | |"
