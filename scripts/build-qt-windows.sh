#!/usr/bin/env bash
# Builds the static Qt for Windows that tvxencode.exe links, once, from Debian's own qt6-base source,
# and prints its prefix: scripts/build-qt-windows.sh
# The prefix lives outside the clone (TVX_CACHE_DIR, by default ${XDG_CACHE_HOME:-~/.cache}/tvx),
# named by a hash of the Qt version, the options and the compiler, so a later run, another clone or
# a CI cache of that folder finds it and builds nothing. Needs mingw-w64 and Debian's own Qt
# (qt6-base-dev), whose host tools (moc, rcc, uic) the cross build uses instead of building its own.
set -euo pipefail
cd "$(dirname "$0")/.."
host=x86_64-w64-mingw32
cache=${TVX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tvx}
jobs=$(nproc)
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh

# The host tools must be of the same version as the source.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) ||
  { echo "qt6-base-dev is not installed (scripts/install-deps.sh)" >&2; exit 1; }
compiler="$($host-g++-posix --version | head -n 1) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"

# Only what a widgets program needs. Debian's source has no tablet code; Direct2D stays on, as the
# Windows platform plugin of 6.4 does not link without it.
options=(
  -static -static-runtime -release -xplatform win32-g++ -qt-host-path /usr
  -no-opengl -no-dbus -no-icu
  -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent
  -no-feature-xml -no-feature-tabletevent -no-feature-vulkan
  -nomake examples -nomake tests
)
# The cross build's own toolchain, not the project's: changing the project's file must not rebuild Qt.
toolchain_text="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)"
hash=$(printf '%s\n' "$qt_version" "$compiler" "${options[*]}" "$toolchain_text" | sha256sum | cut -c1-16)
prefix=$cache/qt-windows-$hash
# Written last: a prefix without it is the rest of a build that did not finish.
stamp=$prefix/.tvx-complete

if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/qt-windows-$hash.work
mkdir -p "$work"
echo "== Qt $qt_version for Windows into $prefix (the first time only; about 36 minutes on 2 cores) ==" >&2
source_dir=$(fetch_source "qt6-base=$qt_version" "$work/source")
printf '%s\n' "$toolchain_text" >"$work/toolchain.cmake"
rm -rf "$prefix" "$work/build" && mkdir -p "$work/build"
(cd "$work/build" && "$source_dir/configure" -prefix "$prefix" "${options[@]}" -- \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) ||
  { tail -n 40 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
  { grep -m 20 -B 2 -A 8 "error\|FAILED" "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 20 "$work/install.log" >&2; exit 1; }
printf '%s\n' "$qt_version" "$compiler" "${options[*]}" >"$stamp"
rm -rf "$work"
echo "$prefix"
