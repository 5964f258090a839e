#!/usr/bin/env bash
# Builds the Debian packages tvx and tvxencode into build/package/ and checks them with lintian
# when it is installed (apt-get install lintian). Install them with
#   sudo apt-get install ./build/package/tvx_*.deb ./build/package/tvxencode_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=OFF -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/*.deb
if command -v lintian >/dev/null; then
  lintian --fail-on error build/package/*.deb
fi
