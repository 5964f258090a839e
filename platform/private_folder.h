// A folder of this process's own for files opened out of a container: made owner-only in the
// user's runtime folder, which the system keeps in memory (on Windows, in the user's temporary
// folder), and removed with everything in it when the object goes. User-interface thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tvx::platform {

// Why no private folder could be made.
enum class PrivateFolderProblem {
  kNone,
  kRuntimeFolderUnset,    // XDG_RUNTIME_DIR is not set, or not an absolute path
  kRuntimeFolderUnsafe,   // it is no folder, or not the user's own, or others may enter it
  kRuntimeFolderOnDisk,   // it is not kept in memory: plaintext would reach a disk
  kCannotCreate,          // the folder could not be made in it
};

class PrivateFolder {
 public:
  // Makes a new folder (mode 0700) in the runtime folder. nullptr with *problem set on failure;
  // *where (may be null) then names the runtime folder that was refused (narrow text).
  static std::unique_ptr<PrivateFolder> Create(PrivateFolderProblem* problem, std::string* where = nullptr);
  // Removes the folder and everything in it, read-only files and folders too.
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // The folder (narrow path).
  const std::string& path() const { return path_; }
  // A new, empty folder in it for one opened file, so that two files of one name never meet;
  // nullopt when it cannot be made.
  std::optional<std::string> NewSubfolder();

 private:
  explicit PrivateFolder(std::string path) : path_(std::move(path)) {}

  std::string path_;
  unsigned next_ = 0;
};

// Removes the tree at `path` (narrow), giving its folders and files back the owner's write
// permission first, so that the modes a decryption restored do not keep anything behind.
void RemovePrivateTree(const std::string& path);

}  // namespace tvx::platform
