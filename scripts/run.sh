#!/usr/bin/env bash
# Installs what running needs, builds the two programs only (no tests, no benchmarks), and starts
# the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# A build folder that scripts/test.sh configured keeps its tests; a new one gets none.
if [ ! -f build/release/CMakeCache.txt ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=OFF -DTVX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build/release --target tvx tvxencode
exec build/release/ui/tvxencode "$@"
