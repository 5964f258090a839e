#!/usr/bin/env bash
# Builds the Debian packages tvx and tvxencode into build/package/ with Debian's hardening flags,
# and checks them where the tools are installed (scripts/install-deps.sh test installs them):
# lintian must report no tag at all, and hardening-check must find every hardening feature in
# both programs. Install them with
#   sudo apt-get install ./build/package/tvx_*.deb ./build/package/tvxencode_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# The flags a Debian package build uses (stack protector, _FORTIFY_SOURCE, format checks, RELRO),
# with BIND_NOW as well. CMake takes no CPPFLAGS: they go with the compiler's flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=OFF -DTVX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build/package
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/*.deb
if command -v hardening-check >/dev/null; then
  unpacked=$(mktemp -d)
  trap 'rm -rf "$unpacked"' EXIT
  for deb in build/package/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done
  # Control-flow protection is no Debian default on amd64.
  hardening-check --nocfprotection "$unpacked"/usr/bin/tvx "$unpacked"/usr/bin/tvxencode
fi
if command -v lintian >/dev/null; then
  lintian -i -E --pedantic --fail-on error,warning,info,pedantic,experimental build/package/*.deb
fi
