// The Win32 API for the Windows files of this project: <windows.h> without the macros that would
// rename our own functions (CreateDirectory is a method of FileSystem).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateDirectory
#undef CreateFile
#undef DeleteFile
#undef MoveFile
