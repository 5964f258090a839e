// A classic field (GB18030) as text to read: the one place the classic format's names become UTF-8.
#pragma once

#include <string_view>

#include "engine/utf8_text.h"
#include "platform/narrow_text.h"

namespace tvx {

// Bytes that start no GB18030 character are shown as U+FFFD, as the front ends always showed them.
inline Utf8Text ShownText(std::string_view narrow) { return Utf8Text(platform::NarrowToUtf8Shown(narrow)); }

}  // namespace tvx
