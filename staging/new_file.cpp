#include "staging/new_file.h"

#include "platform/path.h"

namespace tvx::staging {
namespace {

// Enough for any folder where temporary names pile up; past it something else is wrong.
constexpr int kMaxNameTries = 1000;

std::string NumberedVariant(const std::string& path, int number) {
  const std::size_t nameStart = path.size() - platform::LastComponent(path).size();
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

}  // namespace

NewFile CreateNewFile(platform::FileSystem& fs, const std::string& preferredPath, platform::Error* reason) {
  platform::Error error = platform::Error::kOk;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    std::string path = attempt == 0 ? preferredPath : NumberedVariant(preferredPath, attempt);
    auto file = fs.CreateNew(path, &error);
    // Before any byte is written: archives and part files hold plaintext.
    if (file && (error = fs.SetPermissions(path, platform::kPrivatePermissions)) != platform::Error::kOk) {
      file.reset();
      fs.Remove(path);
      break;
    }
    if (file) return {std::move(file), std::move(path)};
    if (error != platform::Error::kExists) break;
  }
  if (reason) *reason = error;
  return {};
}

}  // namespace tvx::staging
