// A container that arrives on a pipe: a file system that serves standard input (or any readable
// descriptor) under one path and passes every other call on. A pipe can be read once and forward
// only, so the files it hands out share one source:
// - forward only: a seek ahead skips by reading; the first bytes are kept in memory, so the file
//   can be opened again (a marker check, then the operation) as long as nothing past them has been
//   read; a seek back past them, or to the end, fails. Size() is unknown and says so with
//   kUnknownSize, a size no file has.
// - spooled: every byte read also goes to an unnamed file (the bytes of a container are encrypted),
//   so the source behaves as a regular file, at the cost of its size in that file's folder.
// One thread at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/file_system_wrapper.h"
#include "platform/folder_maker.h"

namespace tvx::platform {

inline constexpr std::int64_t kUnknownSize = std::numeric_limits<std::int64_t>::max();

class ForwardSource;

class StandardInputFileSystem final : public FileSystemWrapper {
 public:
  enum class Mode { kForwardOnly, kSpooled };
  // Serves descriptor `fd` (not taken over) under `path`. In kSpooled mode the spool is made in
  // `spoolFolder`.
  StandardInputFileSystem(FileSystem& target, std::string path, int fd, Mode mode,
                          std::string spoolFolder = {});
  ~StandardInputFileSystem() override;

  std::unique_ptr<File> OpenForRead(const std::string& path, Error* error, std::size_t buffer_size) override;
  std::optional<FileInfo> Stat(const std::string& path) override;
  // Writing below a folder is the target's own, with its way of not following links.
  std::unique_ptr<File> CreateNewBelow(const std::string& root, const std::string& relative, Error* error,
                                       std::size_t buffer_size) override {
    return target().CreateNewBelow(root, relative, error, buffer_size);
  }
  Error CreateDirectoryBelow(const std::string& root, const std::string& relative) override {
    return target().CreateDirectoryBelow(root, relative);
  }
  Error RenameBelow(const std::string& root, const std::string& from, const std::string& to) override {
    return target().RenameBelow(root, from, to);
  }
  std::unique_ptr<File> CreateUnnamedBelow(const std::string& root, const std::string& relative, Error* error,
                                           std::size_t buffer_size) override {
    return target().CreateUnnamedBelow(root, relative, error, buffer_size);
  }
  Error RenameBelowNoReplace(const std::string& root, const std::string& from, const std::string& to) override {
    return target().RenameBelowNoReplace(root, from, to);
  }
  Error SetFolderAttributesBelow(const std::string& root, const std::string& relative, std::uint32_t permissions,
                                 std::int64_t seconds) override {
    return target().SetFolderAttributesBelow(root, relative, permissions, seconds);
  }
  std::unique_ptr<FolderMaker> FolderMakerBelow(const std::string& root) override {
    return target().FolderMakerBelow(root);
  }

 private:
  std::string path_;
  std::shared_ptr<ForwardSource> source_;
};

// The narrow path tvx gives the engine for a container operand "-".
inline constexpr char kStandardInputPath[] = "/dev/stdin";

}  // namespace tvx::platform
