// An output file that appears under its real name only when it is whole. Where the file system
// has files without a name (Linux's O_TMPFILE) it is written as one, which leaves nothing behind
// however the process ends, and is given its name when it is whole; elsewhere it is written under a
// temporary name no entry can take (".NAME.tvx-part" and a random suffix), created owner-only by
// the call that makes it. Its permissions, owner and time are given through the open file, never by
// name. A name that was free when the output was opened is never replaced: a file that appears
// there meanwhile is kept and the output fails. On every other way out the data goes and a file
// that had the real name is untouched. One object per output, used by one thread.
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
  std::optional<std::int64_t> modified;  // a modification (and access) time to give the file
};

class TemporaryOutput {
 public:
  TemporaryOutput(platform::FileSystem& fs, std::string finalPath);
  // For a name from a container with folders in it: `relative` below the folder `root` the user
  // chose, which the file is created in and named inside without following a link on the way
  // (FileSystem::CreateNewBelow).
  TemporaryOutput(platform::FileSystem& fs, const std::string& root, std::string relative);
  // Removes the data unless Publish succeeded.
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Creates the file, owner-only. Fails with kCannotCreate naming the real path, also when
  // something this program must not replace holds the real name: a symbolic link (it is not
  // followed), a FIFO or device (platform::CheckOwnOutputName). Whether a file has the real name
  // now decides whether Publish may replace one.
  Result Open(std::size_t bufferSize = platform::kDefaultFileBuffer);
  // The open file; only between a successful Open and Publish (or SetAside).
  platform::File& file() { return *file_; }
  // The temporary name the data has, empty while it has none.
  const std::string& temporaryPath() const { return temporaryPath_; }

  // When a new file should reach the disk before it shows, not only a file that replaces another.
  // Every container, whatever its format, is written with kAlways (kContainerDurability). With
  // kInBatch Close only flushes and Publish syncs no folder: a PublishBatch puts the data of all
  // its files on the disk before they are named, and syncs each folder once after.
  enum class Durability { kWhenReplacing, kAlways, kInBatch };

  // Publishing at once: Close, then Publish.
  Result Commit(const KeptAttributes& attributes, Durability durability = Durability::kWhenReplacing);
  // The data is written: flushed, and when it replaces a file (or always, with kAlways) put on the
  // disk, so that a crash cannot leave the name over data that never arrived. The file stays open
  // for Publish. Fails with kCannotWrite naming the real path; the data then goes.
  Result Close(Durability durability = Durability::kWhenReplacing);
  // For a run that shows its files only once all of them are known to be good and so cannot hold
  // every one open: after Close, gives the file its attributes and a temporary name (an unnamed
  // one gets one now) and closes it. Publish later only names it.
  Result SetAside(const KeptAttributes& attributes);
  // Gives the file `attributes` (see ApplyAttributes; unless SetAside did) and its real name: over
  // the file that had it when Open ran, else only while nothing has it (kCannotWrite with kExists
  // when something appeared there meanwhile, which stays). The folder is synced after it when
  // Close synced the data. Fails with kCannotWrite naming the real path; the data then goes.
  Result Publish(const KeptAttributes& attributes);
  // Closes the file and removes the data now.
  void Discard();
  const std::string& finalPath() const { return finalPath_; }
  // Whether a file had the real name when Open ran: this one is to take its place.
  bool replaces() const { return replaces_; }

 private:
  // Fails with `reason` after removing the data.
  Result Failed(platform::Error reason);
  // Gives the open unnamed file a temporary name.
  platform::Error NameTemporarily();

  platform::FileSystem& fs_;
  std::string root_;      // the folder the paths below are walked from
  std::string relative_;  // finalPath_ below root_
  std::string finalPath_;
  std::string temporary_;      // the temporary name below root_, empty while there is none
  std::string temporaryPath_;  // the same, joined with root_
  std::unique_ptr<platform::File> file_;
  bool replaces_ = false;  // a file had the real name when Open ran
  bool synced_ = false;    // Close put the data on the disk: the folder follows after the naming
  bool attributed_ = false;  // SetAside gave the attributes
};

// The buffer for an output of `size` bytes: room for all of it up to the default, so that a small
// file is written in one call and costs no large allocation.
std::size_t FittingOutputBuffer(std::uint64_t size);

// The durability of every container written, new or replacing, whatever its format.
inline constexpr TemporaryOutput::Durability kContainerDurability = TemporaryOutput::Durability::kAlways;

// The attributes a file that takes `path`'s place keeps: the existing file's permissions, owner
// and group, or a new file's permissions when there is none.
KeptAttributes AttributesFor(platform::FileSystem& fs, const std::string& path);
// Those of a file that replaces none.
KeptAttributes NewFileAttributes();

// Gives the open `file` the owner and group where this process may (a refusal is no failure: the
// file then stays this process's own), then the permissions, after the owner because a change of
// owner clears the set-id bits, then the time. Returns why the permissions or the time could not
// be set.
platform::Error ApplyAttributes(platform::File& file, const KeptAttributes& attributes);

}  // namespace tvx
