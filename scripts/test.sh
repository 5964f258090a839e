#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in the release and the sanitizer configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
for config in release asan; do
  echo "== $config ==" >&2
  scripts/build.sh "$config"
  (cd "build/$config" && ctest --output-on-failure --timeout 600 -j2)
done
echo "== fuzz ==" >&2
scripts/fuzz.sh "${TVX_FUZZ_SECONDS:-30}"
