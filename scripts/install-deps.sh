#!/usr/bin/env bash
# Installs the Debian packages that are missing: scripts/install-deps.sh [run|test]
#   run   what building and running the programs needs (the default)
#   test  that and the test frameworks, sanitizer runtimes, benchmarks and tools the tests and
#         benchmarks use (age and 7z are the sealed format's peers in bench/compare.sh)
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libminizip-dev libdeflate-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev fonts-noto-cjk
  libsodium-dev
  libfuse3-dev fuse3
)
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  zip unzip pigz p7zip-full age openssl libssl-dev time strace
  desktop-file-utils appstream lintian devscripts zsh
  locales
)

packages=("${run_packages[@]}")
case "${1:-run}" in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
