#!/usr/bin/env bash
# Runs the benchmarks and prints their tables (Markdown). Each section is also
# kept in build/bench/results/NAME.md, and build/bench/results.md gathers every
# section measured so far, in this order:
#   catalogue       the catalogue on in-memory desktops of 100, 1,000 and 10,000 windows
#   ini-reader      reading rule files of 16 MiB: speed and peak heap per byte
#   patterns        reading 300 rules of large regular expressions: each on its own against one
#                   budget for the file, time and peak heap
#   rule-file-memory  quelvane /CHECK and a plain run on rule files of 16 MiB in three large
#                   shapes, and the keeper (its start and one save) on 4 MiB: peak resident
#                   set against the file's size
#   wildcard        wildcard matching on the patterns that make backtracking blow up, titles of
#                   32 to 4,096 characters
#   regex           a rule run of 20 regex rules against the same as wildcards and as exact
#                   texts on 1,000 windows, RE2 on (x+x+)+y against command lines of 1 KiB and
#                   32,767 units, two cmdline rules on 8 KB command lines (UTF-8 conversions
#                   per process and instructions, counted by callgrind), and command lines read
#                   per process
#   win32           quelvane.exe /LIST, a process of its own, on 500 and 2,000 real Win32 windows
#                   of another process under Wine, against a cross-process floor
#                   (bench/win32_list_floor.cpp) and an empty process
#   x11-list        quelvane /LIST and a rule run on 1,000 and 5,000 windows of real X clients
#                   under Xvfb and openbox, against a batched XCB floor making /LIST's own
#                   requests (and wmctrl -l -x -p at 1,000), with the round trips each makes,
#                   counted through a proxy that delays the server's answers
#   watch-reaction  quelvane /WATCH on 1,000 windows: a held title set back, as the app sees it
#   watch-appear    quelvane /WATCH on 1,000 windows: a matching window opened, to its rename
#   watch-idle      quelvane /WATCH on 1,000 windows doing nothing for 30 s: CPU, wake-ups, calls
#   watch-scale     quelvane /WATCH: a burst of 1,000 title changes on 100, 1,000 and 5,000 windows
#   watch-burst     quelvane /WATCH on 1,001 windows: the held title set back during a burst of 1,000
#                   unrelated title changes (p99), and the client's own time with no watcher, the least
#                   watcher and quelvane
#   watch-every     quelvane /WATCH on an in-memory desktop: one event (a newcomer renamed, another
#                   closed) with a windows=all rule holding 10 and 1,000 windows
#   watch-memory    quelvane /WATCH: resident memory on 100 and 5,000 windows
#   watch-wine      quelvane.exe /WATCH under Wine: reaction, new window, idle, memory, bursts
#   watch-unannounced  quelvane.exe /WATCH under Wine: a title changed with no event set back, and
#                   idle CPU and reaction holding 1,000 windows that announce every change
#   watch-idle-held quelvane /WATCH on X11 holding 1,000 windows (windows=all), 10 s idle
#   rename-rewrite  quelvane /RENAME into a rule file of 1,000 sections: the whole act, and the
#                   bytes outside the window's section that changed (none)
#   rename-keeper   quelvane /RENAME on 1,000 windows with /WATCH running: to the window showing
#                   the new title, from the start of /RENAME and from the file saved
#   rename-wine     the same with quelvane.exe under Wine (bench/win32_watch_benchmark.cpp --rename)
# Every figure is measured in the same run as what it is compared with, and each
# section ends with its command and the machine it ran on: the cores it could
# use (pin it with taskset -c) and the load average at its start and end. Each
# benchmark is a program that prints the rows of its table; those that need a
# display get a private one from bench/display.py; the text around the rows is
# in bench/sections.md.
#
# usage: scripts/bench.sh [NAME...]    (no name: all of them)
#        scripts/bench.sh --help
set -euo pipefail
cd "$(dirname "$0")/.."

all=(catalogue ini-reader patterns rule-file-memory wildcard regex win32 x11-list watch-reaction watch-appear watch-idle watch-scale watch-burst watch-every watch-memory watch-wine watch-unannounced watch-idle-held rename-rewrite rename-keeper rename-wine)
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"
  exit 0
fi
selected=("$@")
((${#selected[@]})) || selected=("${all[@]}")
for name in "${selected[@]}"; do
  [[ " ${all[*]} " == *" $name "* ]] || { echo "unknown benchmark: $name (one of: ${all[*]})" >&2; exit 2; }
done

quelvane=build/bench/tool/quelvane
client=build/native/tests/x11/x11_test_client

# What the chosen benchmarks need: packages, and targets of the optimised
# native build, the native tests' X client and the Windows build.
profiles=(bench)
bench_targets=()
client_needed=false
windows_targets=()
for name in "${selected[@]}"; do
  case $name in
    catalogue) bench_targets+=(catalogue_benchmark) ;;
    ini-reader) bench_targets+=(ini_reader_benchmark) ;;
    patterns) bench_targets+=(rule_patterns_benchmark) ;;
    rule-file-memory) bench_targets+=(quelvane) ;;
    wildcard) bench_targets+=(wildcard_benchmark) ;;
    regex) bench_targets+=(regex_rules_benchmark) ;;
    win32) windows_targets+=(quelvane win32_list_floor win32_catalogue_benchmark) ;;
    x11-list) bench_targets+=(quelvane x11_floor); client_needed=true ;;
    watch-wine | watch-unannounced | rename-wine) windows_targets+=(quelvane win32_watch_benchmark) ;;
    watch-every) bench_targets+=(watch_every_window_benchmark) ;;
    rename-rewrite) bench_targets+=(rename_rewrite_benchmark) ;;
    rename-keeper) bench_targets+=(quelvane); client_needed=true ;;
    watch-*) bench_targets+=(quelvane); client_needed=true ;;
  esac
done
((${#windows_targets[@]})) && profiles+=(windows)
scripts/install-dependencies.sh "${profiles[@]}" >&2

unique() { printf '%s\n' "$@" | sort -u; }
if ((${#bench_targets[@]})); then
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target $(unique "${bench_targets[@]}") >/dev/null
fi
if $client_needed; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target x11_test_client >/dev/null
fi
if ((${#windows_targets[@]})); then
  cmake --preset windows -DQUELVANE_BENCHMARKS=ON >/dev/null
  cmake --build --preset windows --target $(unique "${windows_targets[@]}") >/dev/null
fi

# A Google Benchmark program's JSON turned into rows: $1 the section, $2 the
# program, then its options.
google_benchmark() {
  local json=build/bench/${2%_benchmark}.json
  "build/bench/bench/$2" "${@:3}" --benchmark_format=json >"$json" 2>/dev/null
  python3 bench/bench_tables.py "$1" "$json"
}

# The Wine prefix the Windows benchmarks share, made on a fresh clone.
# wineboot runs on a display of its own, and its server is let go before the
# benchmark starts Wine on the benchmark's display.
wine_prefix() {
  [[ -e build/wine-prefix/system.reg ]] && return 0
  mkdir -p build/wine-prefix
  WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix" bench/display.py -- \
    sh -c 'wineboot -i >/dev/null 2>&1; wineserver -w' || true
}

# The rows of benchmark $1.
run_benchmark() {
  case $1 in
    catalogue)
      google_benchmark catalogue catalogue_benchmark --benchmark_repetitions=7 \
        --benchmark_report_aggregates_only=true --benchmark_min_time=0.3 ;;
    ini-reader) google_benchmark ini-reader ini_reader_benchmark ;;
    patterns) google_benchmark patterns rule_patterns_benchmark ;;
    rule-file-memory)
      # The keeper pairs old and new rules one with every other at a save: 4 MiB, not 16.
      timeout 600 bench/display.py -- bench/rule_file_memory.py "$quelvane" 16 check run &&
        timeout 600 bench/display.py -- bench/rule_file_memory.py "$quelvane" 4 keeper ;;
    wildcard)
      google_benchmark wildcard wildcard_benchmark --benchmark_repetitions=7 \
        --benchmark_report_aggregates_only=true --benchmark_min_time=0.3 ;;
    regex)
      # Instructions of a rule run with two cmdline rules: callgrind inside
      # processRuleFile, not its own lambdas (entering one toggles it off), one iteration.
      valgrind --tool=callgrind --callgrind-out-file=build/bench/regex_callgrind.out \
        --toggle-collect='quelvane::processRuleFile(*LineWriter&)' build/bench/bench/regex_rules_benchmark \
        --benchmark_filter=commandLineRules --benchmark_min_time=0.01 --benchmark_format=json \
        >build/bench/regex_callgrind.json 2>/dev/null
      "build/bench/bench/regex_rules_benchmark" --benchmark_repetitions=7 \
        --benchmark_report_aggregates_only=true --benchmark_format=json >build/bench/regex_rules.json 2>/dev/null
      python3 bench/bench_tables.py regex build/bench/regex_rules.json build/bench/regex_callgrind.out \
        build/bench/regex_callgrind.json ;;
    win32)
      wine_prefix
      WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix" timeout 900 bench/display.py -- \
        wine build/windows/bench/win32_catalogue_benchmark.exe build/windows/tool/quelvane.exe 2>/dev/null | tr -d '\r' ;;
    x11-list) timeout 2400 bench/display.py -- bench/x11_list_bench.sh "$quelvane" build/bench/bench/x11_floor "$client" ;;
    watch-wine) timeout 900 bench/display.py -- bench/wine_watch_bench.sh ;;
    watch-unannounced) timeout 900 bench/display.py -- bench/wine_watch_bench.sh --unannounced ;;
    watch-idle-held)
      timeout 900 python3 bench/x11_watch_bench.py idle --hold-all --seconds 10 --quelvane "$quelvane" --client "$client" ;;
    watch-every)
      google_benchmark watch-every watch_every_window_benchmark --benchmark_repetitions=7 \
        --benchmark_report_aggregates_only=true ;;
    rename-rewrite) google_benchmark rename-rewrite rename_rewrite_benchmark ;;
    rename-keeper) timeout 600 python3 bench/x11_rename_bench.py --quelvane "$quelvane" --client "$client" ;;
    rename-wine)
      wine_prefix
      WINEDEBUG=-all WINEPREFIX="$PWD/build/wine-prefix" timeout 900 bench/display.py -- \
        wine build/windows/bench/win32_watch_benchmark.exe build/windows/tool/quelvane.exe --rename 2>/dev/null | tr -d '\r' ;;
    watch-*) timeout 900 python3 bench/x11_watch_bench.py "${1#watch-}" --quelvane "$quelvane" --client "$client" ;;
  esac
}

# The text of section $1 from bench/sections.md: before its rows ($2 = before)
# or after them ($2 = after), blank lines at its end left out.
section_text() {
  awk -v name="$1" -v part="$2" '
    /^<!-- section / { inside = ($3 == name); after = 0; blanks = 0; next }
    !inside { next }
    /^\{rows\}$/ { after = 1; blanks = 0; next }
    (part == "after") != after { next }
    /^$/ { ++blanks; next }
    { for (; blanks > 0; --blanks) print ""; print }' bench/sections.md
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
# The cores this run may use (taskset narrows them) of the machine's, and its load.
machine() { echo "$(nproc) of $(nproc --all) cores, load average $(load)"; }

mkdir -p build/bench/results
gather() {
  local results=build/bench/results.md
  : >"$results"
  for name in "${all[@]}"; do
    [[ -s "build/bench/results/$name.md" ]] && { cat "build/bench/results/$name.md"; echo; } >>"$results"
  done
  return 0
}
trap gather EXIT

# A benchmark that fails is said so and the others still run: a whole run
# takes long, and what it measured is kept.
failed=()
for name in "${all[@]}"; do
  [[ " ${selected[*]} " == *" $name "* ]] || continue
  echo "== $name" >&2
  start=$(machine)
  failure=build/bench/results/$name.failed
  rm -f "$failure"
  {
    section_text "$name" before
    run_benchmark "$name" || : >"$failure"
    section_text "$name" after | sed "s|{load}|$(load)|"
    echo
    echo "Measured with \`scripts/bench.sh $name\` at $(date -u '+%Y-%m-%d %H:%M UTC'):" \
      "at the start $start; at the end $(machine)."
  } | tee "build/bench/results/$name.md"
  if [[ -e $failure ]]; then
    failed+=("$name")
    echo "** $name failed: its figures are not complete" >&2
  fi
done
((${#failed[@]} == 0)) || { echo "failed: ${failed[*]}" >&2; exit 1; }
