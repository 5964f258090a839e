#include "cli/source_files.h"

#include <filesystem>
#include <set>
#include <utility>

#include "cli/container_access.h"
#include "cli/text.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tvx::cli {
namespace {

std::string CannotRead(const std::string& utf8, platform::Error error) {
  return "cannot read " + Quoted(utf8) + ": " + platform::ErrorText(error);
}

}  // namespace

EncryptSource EngineSource(const Source& source) {
  return {source.narrow, source.timeStamp, Utf8Text(platform::LastComponent(source.utf8)), source.examined};
}

std::filesystem::path CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : folder;
}

std::string Absolute(const std::filesystem::path& current, const std::string& utf8) {
  std::error_code error;
  // As UTF-8 both ways: a plain string would be read in the system's code page on Windows.
  const std::filesystem::path given(std::u8string(utf8.begin(), utf8.end()));
  // A path with a drive of its own (Windows' "D:x") goes by that drive's current folder.
  std::filesystem::path path = given.is_absolute() || given.has_root_name() || current.empty()
                                   ? std::filesystem::absolute(given, error)
                                   : current / given;
  if (error) return utf8;
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  const std::u8string normal = path.u8string();
  return std::string(normal.begin(), normal.end());
}

std::optional<std::vector<Source>> CheckSources(Console& console, const std::vector<std::string>& files,
                                                FolderSources folders) {
  std::vector<Source> sources;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;  // device and inode
  const std::filesystem::path current = CurrentFolder();
  for (const std::string& given : files) {
    Source source;
    source.utf8 = Absolute(current, given);
    auto narrow = NarrowPath(console, source.utf8);
    if (!narrow) return std::nullopt;
    source.narrow = std::move(*narrow);

    // Folders and special files are refused by what they are, so nothing waits on a pipe.
    const std::optional<platform::FileInfo> info = console.fs->Stat(source.narrow);
    if (info && info->is_directory && folders != FolderSources::kTaken) {
      PrintError(console, Quoted(given) + " is a folder; name the files in it instead" +
                              (folders == FolderSources::kRefusedTryingSealed ? ", or use --format sealed" : ""));
      return std::nullopt;
    }
    if (info && info->is_directory) {
      if (!seen.insert({info->device, info->inode}).second) continue;
      source.identity = {info->device, info->inode};
      source.examined = info;
      sources.push_back(std::move(source));
      continue;
    }
    if (info && !info->is_regular) {
      PrintError(console, Quoted(given) + " is not a regular file");
      return std::nullopt;
    }
    const platform::Error readable = console.fs->CheckReadable(source.narrow);
    if (!info || readable != platform::Error::kOk) {
      PrintError(console, CannotRead(given, readable != platform::Error::kOk ? readable : platform::Error::kIo));
      return std::nullopt;
    }
    source.identity = {info->device, info->inode};
    if (!seen.insert(source.identity).second) {
      PrintNote(console, "tvx: " + Quoted(given) + " is named more than once; it is packed once");
      continue;
    }
    source.timeStamp = static_cast<std::uint32_t>(info->access_time);  // the low 32 bits
    source.examined = info;
    sources.push_back(std::move(source));
  }
  return sources;
}

}  // namespace tvx::cli
