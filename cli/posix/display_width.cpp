// Character widths from the C library's Unicode tables (wcwidth), read in C.UTF-8 whatever the
// process's locale, so that a GB18030 or "C" locale measures the same.
#include "cli/display_width.h"

#include <locale.h>
#include <wchar.h>

namespace tvx::cli {

int CharacterColumns(char32_t codePoint) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (!utf8) return 1;
  // uselocale changes this thread's locale only.
  const locale_t previous = uselocale(utf8);
  const int columns = wcwidth(static_cast<wchar_t>(codePoint));
  uselocale(previous);
  return columns < 0 ? 1 : columns;
}

}  // namespace tvx::cli
