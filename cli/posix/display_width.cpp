// Character widths from the C library's Unicode tables (wcwidth). The process's own character
// type answers when it covers Unicode (UTF-8 or GB18030, whose tables hold the same widths);
// under any other locale, such as "C", C.UTF-8 is asked instead.
#include "cli/display_width.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cstring>

namespace tvx::cli {
namespace {

// C.UTF-8's character type, made once when the process's own cannot tell, and given back at exit.
struct Utf8Locale {
  locale_t locale = nullptr;
  Utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "GB18030") != 0) {
      locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    }
  }
  ~Utf8Locale() {
    if (locale) freelocale(locale);
  }
};

}  // namespace

int CharacterColumns(char32_t codePoint) {
  static const Utf8Locale held;
  // uselocale changes this thread's locale only.
  const locale_t previous = held.locale ? uselocale(held.locale) : nullptr;
  const int columns = wcwidth(static_cast<wchar_t>(codePoint));
  if (previous) uselocale(previous);
  return columns < 0 ? 1 : columns;
}

}  // namespace tvx::cli
