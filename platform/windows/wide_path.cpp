#include "wide_path.h"

#include <vector>

#include "platform/narrow_text.h"
#include "windows_api.h"

namespace tvx::platform {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

std::wstring ToWide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::optional<std::wstring> WidePath(std::string_view narrow) {
  const std::optional<std::u16string> utf16 = NarrowToUtf16(narrow);
  if (!utf16 || utf16->empty()) return std::nullopt;
  const std::wstring path = ToWide(*utf16);
  if (path.find(L'\0') != std::wstring::npos) return std::nullopt;
  if (path.starts_with(kLongPrefix) || path.starts_with(kDevicePrefix)) return path;
  // The system's own rules make the path absolute: the current folder of the drive for "C:x",
  // the current drive for "\x".
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n + 1);
  }
  std::wstring absolute(full.begin(), full.end());
  if (absolute.starts_with(kLongPrefix) || absolute.starts_with(kDevicePrefix)) return absolute;
  if (absolute.starts_with(L"\\\\")) return std::wstring(kLongUncPrefix).append(absolute.substr(2));
  return std::wstring(kLongPrefix).append(absolute);
}

std::optional<std::string> NarrowPath(std::wstring_view wide) {
  std::wstring path(wide);
  if (path.starts_with(kLongUncPrefix)) {
    path = L"\\\\" + path.substr(kLongUncPrefix.size());
  } else if (path.starts_with(kLongPrefix)) {
    path = path.substr(kLongPrefix.size());
  }
  return Utf16ToNarrow(std::u16string(path.begin(), path.end()));
}

}  // namespace tvx::platform
