// OpenInputStream on POSIX: the C library's fopen on the name in the locale's character set.
#include "platform/input_stream.h"

#include <cerrno>
#include <cstring>

#include "platform/system_charset.h"

namespace tvx::platform {

InputStream OpenInputStream(const std::string& utf8Path, std::string* why) {
  const std::string name = Utf8ToSystem(utf8Path).value_or(utf8Path);
  InputStream file(std::fopen(name.c_str(), "rb"), &std::fclose);
  if (!file) *why = std::strerror(errno);
  return file;
}

}  // namespace tvx::platform
