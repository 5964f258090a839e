#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh release|asan|tsan [extra cmake args]
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}; shift || true
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=ON -DTVX_BUILD_BENCH=ON) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DTVX_SANITIZE=ON -DTVX_BUILD_TESTS=ON -DTVX_BUILD_BENCH=OFF) ;;
  tsan)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_THREAD_SANITIZE=ON -DTVX_BUILD_BENCH=OFF) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" -G Ninja "${flags[@]}" "$@" >/dev/null
cmake --build "build/$config"
