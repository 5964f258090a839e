// An output file that appears under its real name only when it is complete: it is written under
// a temporary name in the same folder (created exclusively, readable by the owner only while it
// holds part of the data), then flushed, closed and renamed over the real name. On every other
// way out the temporary file is removed and a file that had the real name is untouched. One
// object per output, used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// What a file that takes another's place keeps of it.
struct KeptAttributes {
  std::uint32_t permissions = 0;
  struct Owner {
    std::uint32_t user = 0;
    std::uint32_t group = 0;
  };
  std::optional<Owner> owner;  // none: the file stays this process's own
  std::optional<std::int64_t> modified;  // a time to give the file once it has its name
};

class TemporaryOutput {
 public:
  TemporaryOutput(platform::FileSystem& fs, std::string finalPath);
  // For a name from a container with folders in it: `relative` below the folder `root` the user
  // chose, which the temporary file is created in and renamed inside without following a link on
  // the way (FileSystem::CreateNewBelow).
  TemporaryOutput(platform::FileSystem& fs, const std::string& root, std::string relative);
  // Removes the temporary file unless Commit succeeded.
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Creates the temporary file. Fails with kCannotCreate naming the real path, also when
  // something this program must not replace holds the real name: a symbolic link (it is not
  // followed), a file with other names, a FIFO or device (platform::CheckOwnOutputName).
  Result Open(std::size_t bufferSize = platform::kDefaultFileBuffer);
  // The open temporary file; only between a successful Open and Commit.
  platform::File& file() { return *file_; }
  const std::string& temporaryPath() const { return temporaryPath_; }

  // When a new file should reach the disk before it shows, not only a file that replaces another.
  // Every container, whatever its format, is written with kAlways (kContainerDurability).
  enum class Durability { kWhenReplacing, kAlways };

  // Publishing at once: Close, then Publish. Flushes and closes the file, gives it `attributes`
  // (see ApplyAttributes) and renames it over the real name. When it replaces a file (or always,
  // with kAlways), the data first goes down to the disk, so that a crash cannot leave the new name
  // over data that never arrived, and the folder is synced after the rename. Fails with
  // kCannotWrite naming the real path; the temporary file is then removed.
  Result Commit(const KeptAttributes& attributes, Durability durability = Durability::kWhenReplacing);
  // Publishing deferred, for a run that shows its files only once all of them are known to be
  // good: Close when the data is written (the file is whole but keeps its temporary name and no
  // descriptor stays open), Publish later; the destructor still removes a file never published.
  Result Close(Durability durability = Durability::kWhenReplacing);
  Result Publish(const KeptAttributes& attributes);
  // Closes and removes the temporary file now.
  void Discard();
  const std::string& finalPath() const { return finalPath_; }

 private:
  // `path` (the final or the temporary one) relative to root_.
  std::string Below(const std::string& path) const;

  platform::FileSystem& fs_;
  bool below_ = false;    // false: the paths are used as they are
  std::string root_;
  std::string relative_;  // finalPath_ below root_
  std::string finalPath_;
  std::string temporaryPath_;
  std::unique_ptr<platform::File> file_;
  bool synced_ = false;  // Close put the data on the disk: the folder follows after the rename
};

// The durability of every container written, new or replacing, whatever its format.
inline constexpr TemporaryOutput::Durability kContainerDurability = TemporaryOutput::Durability::kAlways;

// A new file under a hidden temporary name beside the one `finalPath` names (".NAME.tvx-part",
// then ".NAME.tvx-part1", ... while a name is taken), readable by its owner only before anything
// is written to it: the data may be plaintext. With a `root`, both paths are below it and the file
// is made there without following a link (FileSystem::CreateNewBelow). Sets *temporaryPath (below
// the root, with one); nullptr with *reason when no file could be made.
std::unique_ptr<platform::File> CreatePrivateTemporary(platform::FileSystem& fs, const std::string* root,
                                                       const std::string& finalPath, std::string* temporaryPath,
                                                       platform::Error* reason,
                                                       std::size_t bufferSize = platform::kDefaultFileBuffer);

// The attributes a file that takes `path`'s place keeps: the existing file's permissions, owner
// and group, or a new file's permissions when there is none.
KeptAttributes AttributesFor(platform::FileSystem& fs, const std::string& path);
// Those of a file that replaces none.
KeptAttributes NewFileAttributes();

// Gives the file at `path` the owner and group where this process may (a refusal is no failure:
// the file then stays this process's own), then the permissions, after the owner because a
// change of owner clears the set-id bits. Returns why the permissions could not be set.
platform::Error ApplyAttributes(platform::FileSystem& fs, const std::string& path, const KeptAttributes& attributes);

}  // namespace tvx
