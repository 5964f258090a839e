# Cross-building tvx.exe for 64-bit Windows with Debian's mingw-w64 (POSIX threads); programs
# built here run under Wine, so ctest can run the Windows test suites on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TVX_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TVX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TVX_MINGW_PREFIX}-windres)

# The third-party libraries built for Windows live here (scripts/build-windows.sh), beside the
# compiler's own sysroot; nothing of the build machine's is picked up.
set(TVX_WINDOWS_THIRD_PARTY "" CACHE PATH "Prefix of the Windows builds of minizip, libdeflate, libsodium and GoogleTest")
set(CMAKE_FIND_ROOT_PATH /usr/${TVX_MINGW_PREFIX} ${TVX_WINDOWS_THIRD_PARTY})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CMake reads this file again for each of its compiler checks, in the same process and without the
# cache: the environment is set only where the prefix is known, or those checks would point
# pkg-config at "/lib/pkgconfig" for the rest of the first configure.
if(TVX_WINDOWS_THIRD_PARTY)
  set(ENV{PKG_CONFIG_LIBDIR} "${TVX_WINDOWS_THIRD_PARTY}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# One self-contained executable: the C and C++ run times and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The Windows stack is aligned to 16 bytes only; the assembler turns aligned vector moves into
# unaligned ones, so that spills of 256-bit registers (the VAES path) cannot fault.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
