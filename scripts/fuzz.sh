#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a bounded
# time, starting from the corpora kept in fuzz/corpus. Fails on any crash,
# leak or broken invariant. Usage: scripts/fuzz.sh [SECONDS-PER-FUZZER]
# Two fuzzers run at a time (QUELVANE_FUZZ_JOBS), each for the whole time.
# With MERGE=1 the new interesting inputs are merged back into fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

names=(ini_reader rule_processing catalogue wildcard_match)
# Each fuzzer is one process on one core: two run at a time by default, so a
# two-core machine is kept busy (QUELVANE_FUZZ_JOBS=1: one after another).
jobs=${QUELVANE_FUZZ_JOBS:-2}

# fuzz_one NAME: runs NAME's fuzzer for the time asked; its summary, or on a
# failure its log's end, in build/fuzz/NAME.result; fails as it fails.
fuzz_one() {
  local name=$1 work="build/fuzz/work/$1"
  mkdir -p "$work"
  # New inputs go to the work directory; the kept corpus is only read.
  if ! build/fuzz/fuzz/${name}_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="build/fuzz/$name-" "$work" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1; then
    { tail -40 "build/fuzz/$name.log"; echo "fuzzer $name failed; the input is in build/fuzz/$name-*"; } >"build/fuzz/$name.result"
    return 1
  fi
  grep -E "^Done|number_of_executed_units" "build/fuzz/$name.log" | head -2 >"build/fuzz/$name.result"
  if [[ "${MERGE:-0}" == 1 ]]; then
    build/fuzz/fuzz/${name}_fuzzer -merge=1 "fuzz/corpus/$name" "$work" >/dev/null 2>&1
  fi
}

failed=0
for ((first = 0; first < ${#names[@]}; first += jobs)); do
  batch=("${names[@]:first:jobs}")
  pids=()
  for name in "${batch[@]}"; do
    echo "== fuzzing $name for ${seconds}s"
    fuzz_one "$name" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    echo "== ${batch[$i]}:"
    cat "build/fuzz/${batch[$i]}.result"
    ((status == 0)) || failed=$((failed + 1))
  done
done
if ((failed)); then
  echo "fuzzing: $((${#names[@]} - failed)) passed, $failed failed"
  exit 1
fi
echo "fuzzing: ${#names[@]} passed, 0 failed"
