// Files without a name on Windows: a file of a random name in the folder, opened to be deleted
// when its last handle closes (also when the process is killed), and shared with nobody.
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <io.h>

#include <random>
#include <string>

#include "platform/narrow_text.h"
#include "platform/path.h"
#include "wide_path.h"
#include "windows_api.h"

namespace tvx::platform {
namespace {

// Creates a hidden temporary file under a random name in a folder, shared with nobody and deleted
// when its last handle closes, and returns it as a File over a C runtime descriptor; it also finds
// the system's temporary folder. Name collisions are retried up to kMaxNameTries times, Win32
// failures are mapped by FromWin32, and every failure is reported through the optional Error
// pointer.
constexpr int kMaxNameTries = 100;

void SetError(Error* out, Error value) {
  if (out) *out = value;
}

Error FromWin32(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Error::kNotFound;
    case ERROR_ACCESS_DENIED: return Error::kPermission;
    case ERROR_DISK_FULL: return Error::kNoSpace;
    case ERROR_WRITE_PROTECT: return Error::kReadOnly;
    case ERROR_FILENAME_EXCED_RANGE: return Error::kNameTooLong;
    default: return Error::kIo;
  }
}

}  // namespace

std::unique_ptr<File> CreateUnnamedFile(const std::string& folder, Error* error) {
  std::random_device random;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const std::string name = ".tvx-spool-" + std::to_string(random()) + std::to_string(random());
    Error why = Error::kOk;
    const auto path = WidePath(JoinPath(folder.empty() ? std::string(".") : folder, name), &why);
    if (!path) {
      SetError(error, why);
      return nullptr;
    }
    HANDLE h = CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // CREATE_NEW fails on an existing name instead of opening it, so a collision only means
      // drawing a new name.
      if (e == ERROR_FILE_EXISTS) continue;
      SetError(error, FromWin32(e));
      return nullptr;
    }
    // On success the descriptor owns the handle; on failure the handle is still ours to close.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      SetError(error, Error::kIo);
      return nullptr;
    }
    return AdoptDescriptor(fd, "w+b", error);
  }
  // Reached only when every try met an existing file.
  SetError(error, Error::kExists);
  return nullptr;
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  // n counts the characters without the terminator when they fit; a larger n is the size needed, 0
  // a failure.
  if (n > 0 && n < MAX_PATH + 2) {
    std::wstring folder(buffer, n);
    // Keeps the backslash of a drive root such as "C:\", which has three characters.
    if (folder.size() > 3 && folder.ends_with(L'\\')) folder.pop_back();
    if (auto narrow = Utf16ToNarrow(std::u16string(folder.begin(), folder.end()))) return *narrow;
  }
  return ".";
}

}  // namespace tvx::platform
