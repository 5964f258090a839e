// Which file types are stored as they are because zipping them would gain next to nothing.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "staging/zip_stream.h"

namespace tvx {
namespace {

// "code" is the container's own extension.
constexpr std::array<std::string_view, 17> kPrecompressedExtensions = {
    "zip", "rar", "7z",  "cab", "mp3", "mp4", "rm",  "rmvb", "wmv",
    "asf", "3gp", "avi", "m4v", "jpg", "gif", "code", "ebk",
};

}  // namespace

bool IsPrecompressedExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return std::find(kPrecompressedExtensions.begin(), kPrecompressedExtensions.end(), extension) !=
         kPrecompressedExtensions.end();
}

}  // namespace tvx
