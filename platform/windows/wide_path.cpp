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

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// One name of a path, before its first dot and without the blanks before that dot, is a device's.
bool IsDeviceName(std::wstring_view name) {
  name = name.substr(0, name.find(L'.'));
  while (!name.empty() && name.back() == L' ') name.remove_suffix(1);
  std::wstring upper(name);
  for (wchar_t& c : upper) c = Upper(c);
  if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || upper == L"CONIN$" ||
      upper == L"CONOUT$") {
    return true;
  }
  if (upper.size() != 4 || (!upper.starts_with(L"COM") && !upper.starts_with(L"LPT"))) return false;
  const wchar_t digit = upper[3];
  // Windows counts the superscript digits one to three as digits here too.
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

std::optional<std::wstring> Refused(Error* error, Error why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

bool NamesDevice(std::wstring_view path) {
  if (path.starts_with(kDevicePrefix)) return false;
  if (path.starts_with(kLongPrefix)) path.remove_prefix(kLongPrefix.size());
  while (!path.empty()) {
    const std::size_t end = path.find_first_of(L"\\/");
    if (IsDeviceName(path.substr(0, end))) return true;
    if (end == std::wstring_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return false;
}

std::optional<std::wstring> WidePath(std::string_view narrow, Error* error) {
  const std::optional<std::u16string> utf16 = NarrowToUtf16(narrow);
  if (!utf16 || utf16->empty()) return Refused(error, Error::kBadName);
  const std::wstring path = ToWide(*utf16);
  if (path.find(L'\0') != std::wstring::npos) return Refused(error, Error::kBadName);
  // Before the system sees it: without the prefix it would open the device, with it make a file
  // that no other program can remove.
  if (NamesDevice(path)) return Refused(error, Error::kDeviceName);
  if (path.starts_with(kLongPrefix) || path.starts_with(kDevicePrefix)) return path;
  // The system's own rules make the path absolute: the current folder of the drive for "C:x",
  // the current drive for "\x".
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return Refused(error, Error::kBadName);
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
