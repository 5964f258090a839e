// On Windows the console's own stream (console_text.h) turns UTF-8 into the console's UTF-16, and
// the system's character set is UTF-8 (platform/windows/locale_charset.cpp): nothing to convert.
#include "cli/system_text_stream.h"

namespace tvx::cli {

OwnedStream OpenSystemTextStream(std::FILE*, bool) { return nullptr; }

}  // namespace tvx::cli
