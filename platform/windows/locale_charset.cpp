// tvx.exe takes its arguments and environment as UTF-16 and makes UTF-8 of them, and writes the
// console's text as UTF-16 (cli/windows): the program's side of the system is UTF-8 whatever the
// console's code page.
#include "platform/system_charset.h"

namespace tvx::platform {

SystemCharset LocaleCharset() { return SystemCharset::kUtf8; }

}  // namespace tvx::platform
