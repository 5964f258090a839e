#include "platform/system_charset.h"

#include <atomic>

#include "platform/narrow_text.h"

namespace tvx::platform {
namespace {

std::atomic<SystemCharset> g_charset{SystemCharset::kUtf8};

// Narrow text is GB18030: under a GB18030 system a valid text is its own system form.
std::optional<std::string> Checked(std::string_view gb18030) {
  if (!NarrowToUtf8(gb18030)) return std::nullopt;
  return std::string(gb18030);
}

}  // namespace

SystemCharset CurrentSystemCharset() { return g_charset.load(std::memory_order_relaxed); }

void SetSystemCharset(SystemCharset charset) { g_charset.store(charset, std::memory_order_relaxed); }

std::optional<std::string> NarrowToSystem(std::string_view narrow) {
  return CurrentSystemCharset() == SystemCharset::kGb18030 ? Checked(narrow) : NarrowToUtf8(narrow);
}

std::optional<std::string> SystemToNarrow(std::string_view system) {
  return CurrentSystemCharset() == SystemCharset::kGb18030 ? Checked(system) : Utf8ToNarrow(system);
}

std::optional<std::string> SystemToUtf8(std::string_view system) {
  if (CurrentSystemCharset() == SystemCharset::kGb18030) return NarrowToUtf8(system);
  return std::string(system);  // checked where it is used, as names and passwords are
}

std::optional<std::string> Utf8ToSystem(std::string_view utf8) {
  if (CurrentSystemCharset() == SystemCharset::kGb18030) return Utf8ToNarrow(utf8);
  return std::string(utf8);
}

std::size_t FileNameLength(std::string_view utf8) {
#ifdef _WIN32
  // NTFS counts UTF-16 units, but under Wine the names live on the host's file system, which
  // counts bytes of UTF-8. A name has at least as many UTF-8 bytes as UTF-16 units, so the bytes
  // fit both.
  return utf8.size();
#else
  const std::optional<std::string> system = Utf8ToSystem(utf8);
  return system ? system->size() : utf8.size();
#endif
}

}  // namespace tvx::platform
