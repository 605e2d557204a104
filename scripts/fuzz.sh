#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a bounded
# time, starting from the corpora kept in fuzz/corpus. Fails on any crash,
# leak or broken invariant. Usage: scripts/fuzz.sh [SECONDS-PER-FUZZER]
# With MERGE=1 the new interesting inputs are merged back into fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

names=(ini_reader rule_processing catalogue wildcard_match)
for name in "${names[@]}"; do
  work="build/fuzz/work/$name"
  mkdir -p "$work"
  echo "== fuzzing $name for ${seconds}s"
  # New inputs go to the work directory; the kept corpus is only read.
  if ! build/fuzz/fuzz/${name}_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="build/fuzz/$name-" "$work" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1; then
    tail -40 "build/fuzz/$name.log"
    echo "fuzzer $name failed; the input is in build/fuzz/$name-*"
    exit 1
  fi
  grep -E "^Done|number_of_executed_units" "build/fuzz/$name.log" | head -2
  if [[ "${MERGE:-0}" == 1 ]]; then
    build/fuzz/fuzz/${name}_fuzzer -merge=1 "fuzz/corpus/$name" "$work" >/dev/null 2>&1
  fi
done
echo "fuzzing: ${#names[@]} passed, 0 failed"
