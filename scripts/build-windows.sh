#!/usr/bin/env bash
# Cross-builds tvx.exe, tvxencode.exe and the test suites for 64-bit Windows with mingw-w64, and runs
# the suites under Wine: scripts/build-windows.sh [--no-tests]
# zlib comes from Debian's mingw-w64 package; minizip (from zlib's source package), libdeflate,
# libsodium and GoogleTest are built from Debian's own sources into build/windows/third_party,
# once: a later run finds them there and goes straight to the project. Qt is built once per
# machine, outside the clone (scripts/build-qt-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
third=$out/third_party
sources=$out/sources
host=x86_64-w64-mingw32
jobs=$(nproc)
run_tests=1
[ "${1:-}" = "--no-tests" ] && run_tests=0


# Debian packages: the compiler, Wine, zlib for Windows, dpkg-source for apt-get source, the
# autotools that make libsodium's configure (its source package has none), the host Qt whose tools
# the Windows Qt uses, Qt's Chinese texts and the fonts the suites draw Chinese with.
scripts/apt-install.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev dpkg-dev \
  autoconf automake libtool cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-translations-l10n fonts-noto-cjk

# Sources of Debian's own packages, for the libraries Debian builds for Linux only.
# shellcheck source=scripts/debian-source.sh
. scripts/debian-source.sh

mkdir -p "$third/lib/pkgconfig" "$third/include"

# minizip: its C files only, as one static library, with the pkg-config file the project asks for.
if [ ! -f "$third/lib/libminizip.a" ]; then
  echo "== minizip ==" >&2
  zlib_src=$(fetch_source zlib "$sources")
  minizip=$zlib_src/contrib/minizip
  objects=$out/minizip-objects
  rm -rf "$objects" && mkdir -p "$objects" "$third/include/minizip"
  for file in ioapi unzip zip iowin32; do
    $host-gcc-posix -O2 -I"$minizip" -c "$minizip/$file.c" -o "$objects/$file.o"
  done
  $host-ar rcs "$third/lib/libminizip.a" "$objects"/*.o
  cp "$minizip"/{ioapi,unzip,zip,iowin32,crypt}.h "$third/include/minizip/"
  cat >"$third/lib/pkgconfig/minizip.pc" <<PC
prefix=$third
Name: minizip
Description: zip and unzip over zlib
Version: 1.2.13
Requires: zlib
Libs: -L\${prefix}/lib -lminizip
Cflags: -I\${prefix}/include/minizip
PC
  cat >"$third/lib/pkgconfig/zlib.pc" <<PC
Name: zlib
Description: zlib for Windows (Debian's libz-mingw-w64-dev)
Version: 1.2.13
Libs: /usr/$host/lib/libz.a
Cflags: -I/usr/$host/include
PC
fi

# libdeflate (for its CRC-32): its C files, as one static library, with the pkg-config file the
# project asks for. Without LIBDEFLATE_DLL its header declares plain static functions.
if [ ! -f "$third/lib/libdeflate.a" ]; then
  echo "== libdeflate ==" >&2
  deflate_src=$(fetch_source libdeflate "$sources")
  objects=$out/libdeflate-objects
  rm -rf "$objects" && mkdir -p "$objects"
  for file in "$deflate_src"/lib/*.c "$deflate_src"/lib/x86/cpu_features.c; do
    $host-gcc-posix -O2 -I"$deflate_src" -c "$file" -o "$objects/$(basename "$(dirname "$file")")_$(basename "$file" .c).o"
  done
  $host-ar rcs "$third/lib/libdeflate.a" "$objects"/*.o
  cp "$deflate_src/libdeflate.h" "$third/include/"
  cat >"$third/lib/pkgconfig/libdeflate.pc" <<PC
prefix=$third
Name: libdeflate
Description: fast DEFLATE and checksums
Version: 1.14
Libs: -L\${prefix}/lib -ldeflate
Cflags: -I\${prefix}/include
PC
fi

# libsodium, static; SODIUM_STATIC keeps its headers from asking for a DLL.
if [ ! -f "$third/lib/libsodium.a" ]; then
  echo "== libsodium ==" >&2
  sodium_src=$(fetch_source libsodium "$sources")
  [ -x "$sodium_src/configure" ] || (cd "$sodium_src" && autoreconf -fi >/dev/null 2>&1)
  sodium_build=$out/libsodium-build
  rm -rf "$sodium_build" && mkdir -p "$sodium_build"
  (cd "$sodium_build" && "$sodium_src/configure" -q --host=$host --prefix="$third" --disable-shared --enable-static \
      CC=$host-gcc-posix CFLAGS="-O2" >/dev/null && make -s -j"$jobs" >/dev/null && make -s install >/dev/null)
  sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DSODIUM_STATIC/' "$third/lib/pkgconfig/libsodium.pc"
fi

# GoogleTest from the sources the googletest package installs.
if [ ! -f "$third/lib/libgtest.a" ]; then
  echo "== googletest ==" >&2
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$third" \
    -DBUILD_GMOCK=OFF -Dgtest_force_shared_crt=ON >/dev/null
  cmake --build "$out/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
fi

# The static Qt for Windows; the first time on a machine it takes most of this script's time.
qt=$(scripts/build-qt-windows.sh)

echo "== tvx.exe and tvxencode.exe ==" >&2
# A build folder first configured without this Qt (an older checkout's, or another Qt's) keeps
# what it found then: it is made anew.
stamp=$out/tvx/.tvx-qt-prefix
if [ -d "$out/tvx" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$qt" ]; then rm -rf "$out/tvx"; fi
mkdir -p "$out/tvx" && echo "$qt" >"$stamp"
export PKG_CONFIG_LIBDIR=$third/lib/pkgconfig PKG_CONFIG_PATH=
# Qt's toolchain file finds the Windows Qt and hands the rest to the project's own.
"$qt/bin/qt-cmake" -S . -B "$out/tvx" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTVX_WINDOWS_THIRD_PARTY="$third" \
  -DZLIB_LIBRARY="/usr/$host/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$host/include" \
  -DTVX_BUILD_UI=ON -DTVX_BUILD_BENCH=OFF -DTVX_BUILD_TESTS=ON -DTVX_BUILD_PACKAGING=OFF >/dev/null
cmake --build "$out/tvx" -j"$jobs"
[ "$run_tests" = 1 ] || exit 0

# A Wine prefix of the build's own, made once; one Wine server serves the whole test run.
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reads the environment and the arguments as text of this locale.
export LANG=C.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== Wine prefix ==" >&2
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
  # The server writes the registry files when it ends, not when wineboot returns.
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot made no Wine prefix" >&2; exit 1; }
fi
/usr/lib/wine/wineserver -p 2>/dev/null || true  # one may be running already
trap '/usr/lib/wine/wineserver -k' EXIT
# Wine's own services start with the first program and keep its output open: they start here, not
# under ctest, which would wait for them.
/usr/lib/wine/wine64 "$out/tvx/cli/tvx.exe" --version >/dev/null 2>&1 </dev/null
echo "== tests under Wine ==" >&2
(cd "$out/tvx" && ctest --output-on-failure --timeout 600 -j2 -LE large)

# tvxencode.exe on a real X server, with the Linux build's smoke test: its window, titled and sized as
# on Linux, a picture of it, and a clean close. Wine's desktop then belongs to that server, so the
# Wine server of the suites (started without a display) ends first.
smoke=$root/build/release/tests/desktop/tvx_smoke_x11
if [ -x "$smoke" ] && command -v xvfb-run >/dev/null; then
  echo "== tvxencode.exe under Wine and Xvfb ==" >&2
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  mkdir -p "$out/smoke"
  xvfb-run -a -s "-screen 0 1024x768x24" "$smoke" "$out/tvx/ui/tvxencode.exe" "$out/smoke/tvxencode.png" \
    /usr/lib/wine/wine64
else
  echo "(no $smoke or xvfb-run: build the release configuration to see tvxencode.exe on a screen)" >&2
fi

# Containers across the two systems, with the Linux program of the release build.
linux_tvx=$root/build/release/cli/tvx
if [ -x "$linux_tvx" ]; then
  echo "== tvx and tvx.exe on each other's containers ==" >&2
  scripts/windows-interop.sh "$linux_tvx" "$out/tvx/cli/tvx.exe"
else
  echo "(no $linux_tvx: build the release configuration to compare tvx.exe with tvx)" >&2
fi
