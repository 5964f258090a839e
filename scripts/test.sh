#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in the release and the sanitizer configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
export QT_QPA_PLATFORM=offscreen
for config in release asan; do
  echo "== $config ==" >&2
  scripts/build.sh "$config"
  (cd "build/$config" && ctest --output-on-failure --timeout 600 -j2)
done
echo "== tsan: jobs and cancellation ==" >&2
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_THREAD_SANITIZE=ON -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan --target jobs_tests reliability_tests
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1"
build/tsan/tests/jobs/jobs_tests
build/tsan/tests/reliability/reliability_tests --gtest_filter='CancelThread*'
unset TSAN_OPTIONS
echo "== fuzz ==" >&2
scripts/fuzz.sh "${TVX_FUZZ_SECONDS:-30}"
