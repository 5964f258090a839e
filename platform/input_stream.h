// Any file opened for reading as a C stream by the name the command line gives, also a pipe or a
// device (/dev/stdin, <(...)), which the engine's regular files refuse. Thread-safe.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace tvx::platform {

using InputStream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens the file named by `utf8Path` (UTF-8, as the arguments are) for reading in binary mode: on
// POSIX by its name in the locale's character set, on Windows by its wide path. On failure the
// stream is null and *why says why, in a few English words.
InputStream OpenInputStream(const std::string& utf8Path, std::string* why);

}  // namespace tvx::platform
