// Narrow text: the byte strings the container format stores, in GB18030 (a superset of GBK that
// covers all of Unicode). Conversions to and from UTF-8 and UTF-16. Thread-safe: each thread keeps
// conversion descriptors of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx::platform {

// Each returns the converted text, or nullopt when the input is not valid in its encoding.
std::optional<std::string> NarrowToUtf8(std::string_view narrow);
// Narrow text as UTF-8 for showing it: every byte that starts no valid character becomes U+FFFD,
// and the rest converts as it would alone. One pass, whatever the text holds.
std::string NarrowToUtf8Shown(std::string_view narrow);
std::optional<std::string> Utf8ToNarrow(std::string_view utf8);
std::optional<std::u16string> NarrowToUtf16(std::string_view narrow);
std::optional<std::string> Utf16ToNarrow(std::u16string_view utf16);

}  // namespace tvx::platform
