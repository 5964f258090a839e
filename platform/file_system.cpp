#include "platform/file_system.h"

namespace tvx::platform {
namespace {
FileSystem* g_current = nullptr;
}

const char* ErrorText(Error error) {
  switch (error) {
    case Error::kOk: return "no error";
    case Error::kNotFound: return "no such file or folder";
    case Error::kPermission: return "permission denied";
    case Error::kExists: return "the file already exists";
    case Error::kNoSpace: return "no space left on the device";
    case Error::kIsDirectory: return "is a folder";
    case Error::kBadName: return "the name cannot be converted";
    case Error::kIo: return "input/output error";
  }
  return "unknown error";
}

FileSystem& Fs() { return g_current ? *g_current : RealFileSystem(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(g_current) {
  g_current = &replacement;
}

ScopedFileSystem::~ScopedFileSystem() { g_current = previous_; }

bool IsSameFile(const std::string& a, const std::string& b) {
  auto ia = Fs().Stat(a);
  auto ib = Fs().Stat(b);
  return ia && ib && ia->device == ib->device && ia->inode == ib->inode;
}

bool Exists(const std::string& path) { return Fs().Stat(path).has_value(); }

bool IsDirectory(const std::string& path) {
  auto info = Fs().Stat(path);
  return info && info->is_directory;
}

}  // namespace tvx::platform
