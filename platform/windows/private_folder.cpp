// The private folder on Windows: a folder of a random name in the user's temporary folder, which
// only the user (and the administrators) may enter.
#include "platform/private_folder.h"

#include <optional>
#include <random>
#include <string>

#include "platform/unnamed_file.h"
#include "wide_path.h"
#include "windows_api.h"

namespace tvx::platform {
namespace {

constexpr int kMaxNameTries = 100;

// Removes what is below `folder` (a wide path), clearing the read-only attribute on the way; a
// link or junction is removed as itself, never followed.
void EmptyFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      if (!link) EmptyFolder(path);
      RemoveDirectoryW(path.c_str());
    } else {
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

std::unique_ptr<PrivateFolder> PrivateFolder::Create(PrivateFolderProblem* problem, std::string* where) {
  const std::string temporary = TemporaryFolder();
  if (where) *where = temporary;
  std::random_device random;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const std::string path = temporary + "\\tvxencode-" + std::to_string(random());
    const std::optional<std::wstring> wide = WidePath(path);
    if (!wide) break;
    if (CreateDirectoryW(wide->c_str(), nullptr)) {
      *problem = PrivateFolderProblem::kNone;
      return std::unique_ptr<PrivateFolder>(new PrivateFolder(path));
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  *problem = PrivateFolderProblem::kCannotCreate;
  return nullptr;
}

std::optional<std::string> PrivateFolder::NewSubfolder() {
  const std::string path = path_ + "\\" + std::to_string(++next_);
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide || !CreateDirectoryW(wide->c_str(), nullptr)) return std::nullopt;
  return path;
}

void RemovePrivateTree(const std::string& path) {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return;
  EmptyFolder(*wide);
  RemoveDirectoryW(wide->c_str());
}

PrivateFolder::~PrivateFolder() { RemovePrivateTree(path_); }

}  // namespace tvx::platform
