// Character widths on Windows, whose C library has no wcwidth: the system's character types say
// which characters of the first plane are marks drawn over the one before (no column) and which
// are wide; beyond it, emoji and the supplementary ideographs take two columns.
#include "cli/display_width.h"

#include <windows.h>

namespace tvx::cli {

int CharacterColumns(char32_t cp) {
  // Zero width space, joiners and direction marks: not marks by their type, but never drawn.
  if (cp >= 0x200B && cp <= 0x200F) return 0;
  if (cp <= 0xFFFF) {
    const wchar_t unit = static_cast<wchar_t>(cp);
    WORD type = 0;
    if (GetStringTypeW(CT_CTYPE3, &unit, 1, &type)) {
      if (type & C3_NONSPACING) return 0;
      if (type & (C3_FULLWIDTH | C3_IDEOGRAPH)) return 2;
    }
    // Hangul and the CJK blocks, where the character types leave some out.
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6);
    return wide ? 2 : 1;
  }
  const bool wide = (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
                    (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace tvx::cli
