#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its seed corpus.
# scripts/fuzz.sh [SECONDS] [TARGET...]   (default: 30 seconds, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}; shift || true
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_FUZZ=ON >/dev/null
cmake --build build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in build/fuzz/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
for t in "${targets[@]}"; do
  work="build/fuzz/corpus/$t"
  mkdir -p "$work" "fuzz/corpus/$t"
  echo "== $t: ${seconds}s" >&2
  # New inputs go to the work corpus; the committed seeds are only read.
  status=0
  "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$t-" "$work" "fuzz/corpus/$t" > "build/fuzz/$t.log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' "build/fuzz/$t.log" >&2 || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "build/fuzz/$t.log" >&2
    echo "$t failed (exit $status)" >&2
    exit 1
  fi
done
