// The character set of the environment's locale, on POSIX systems.
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "platform/system_charset.h"

namespace tvx::platform {

SystemCharset LocaleCharset() {
  // The process takes the character type of the environment's locale, as a program does at its
  // start; the locale stays loaded for the rest of the process.
  const char* taken = std::setlocale(LC_CTYPE, "");
  if (!taken) return SystemCharset::kUtf8;
  return std::strcmp(nl_langinfo(CODESET), "GB18030") == 0 ? SystemCharset::kGb18030 : SystemCharset::kUtf8;
}

}  // namespace tvx::platform
