#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in the release and the sanitizer
# configuration, the packages' checks, the TSan jobs, the Windows build and the fuzz targets.
#   scripts/test.sh --quick   the release build and its suite only (without the 4 GiB round trip)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = --quick ]; then
  scripts/build.sh release
  (cd build/release && ctest --output-on-failure --timeout 600 -j8 -LE large)
  exit
fi
# The round trip over 4 GiB (label "large") runs once, in the release build: under the sanitizers
# it would take most of the run and shows nothing the release run does not.
for config in release asan; do
  echo "== $config ==" >&2
  scripts/build.sh "$config"
  skip=()
  [ "$config" = asan ] && skip=(-LE large)
  (cd "build/$config" && ctest --output-on-failure --timeout 600 -j2 "${skip[@]}")
done
echo "== packages: lintian and hardening-check ==" >&2
scripts/package.sh
echo "== tsan: jobs, cancellation, the sealed format's workers, sources read ahead, writes behind and compression ==" >&2
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_THREAD_SANITIZE=ON -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan --target jobs_tests reliability_tests engine_tests operations_tests staging_tests
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1"
build/tsan/tests/jobs/jobs_tests
build/tsan/tests/reliability/reliability_tests --gtest_filter='CancelThread*'
build/tsan/tests/engine/engine_tests --gtest_filter='WorkerPool*:SealedChunks*:SourceReadAhead*:WriteBehind*'
build/tsan/tests/operations/operations_tests --gtest_filter='Sealed*'
build/tsan/tests/staging/staging_tests --gtest_filter='ZipStream.*:BlockDeflat*'
unset TSAN_OPTIONS
echo "== windows: tvx.exe and tvxencode.exe under Wine ==" >&2
scripts/build-windows.sh
echo "== fuzz ==" >&2
scripts/fuzz.sh "${TVX_FUZZ_SECONDS:-30}"
