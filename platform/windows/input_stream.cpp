// OpenInputStream on Windows: _wfopen on the wide path, as std::fopen would read a UTF-8 or GB18030
// name in the ANSI code page and find no file of a non-ASCII name.
#include "platform/input_stream.h"

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "wide_path.h"

namespace tvx::platform {

InputStream OpenInputStream(const std::string& utf8Path, std::string* why) {
  InputStream file(nullptr, &std::fclose);
  const std::optional<std::string> narrow = Utf8ToNarrow(utf8Path);
  Error error = Error::kBadName;
  const std::optional<std::wstring> wide = narrow ? WidePath(*narrow, &error) : std::nullopt;
  if (!wide) {
    *why = ErrorText(error);
    return file;
  }
  file.reset(_wfopen(wide->c_str(), L"rb"));
  if (!file) *why = std::strerror(errno);
  return file;
}

}  // namespace tvx::platform
