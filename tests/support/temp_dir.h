// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the test, and small file helpers for fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace tvx::testing {

// A path from UTF-8 text and back: a plain string would be read in the system's code page on
// Windows.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8String(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("tvx-test-" + std::to_string(rd()));
      std::error_code ec;
      if (std::filesystem::create_directory(path_, ec)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 path of `name` inside the folder (ASCII names are also valid narrow paths).
  // "/" in `name` becomes the system's separator.
  std::string File(std::string_view name) const { return Utf8String((path_ / Utf8Path(name)).make_preferred()); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string out(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// Deterministic bytes that differ from position to position.
inline std::string PatternBytes(std::size_t size, std::uint32_t seed = 1) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Every file and folder below `root`, as paths relative to it in UTF-8 with "/" between folders
// on every system.
inline std::set<std::string> PathsBelow(const std::filesystem::path& root) {
  std::set<std::string> out;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::u8string relative = std::filesystem::relative(item.path(), root).generic_u8string();
    out.insert(std::string(relative.begin(), relative.end()));
  }
  return out;
}

// Every regular file below the folder at the UTF-8 path `utf8Folder`, by its path relative to it
// (as PathsBelow gives it), with its contents.
inline std::map<std::string, std::string> FilesBelow(const std::string& utf8Folder) {
  const std::filesystem::path root = Utf8Path(utf8Folder);
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    const std::u8string relative = std::filesystem::relative(item.path(), root).generic_u8string();
    files[std::string(relative.begin(), relative.end())] = ReadFile(Utf8String(item.path()));
  }
  return files;
}

}  // namespace tvx::testing
