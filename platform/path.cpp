#include "platform/path.h"

namespace tvx::platform {

std::string LastComponent(std::string_view path) {
  size_t pos = path.rfind(kSeparator);
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string FolderPart(std::string_view path) {
  size_t pos = path.rfind(kSeparator);
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != kSeparator) out += kSeparator;
  out += name;
  return out;
}

std::string LastComponentAnySeparator(std::string_view path) {
  size_t pos = path.find_last_of("\\/:");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace tvx::platform
