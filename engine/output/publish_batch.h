// Outputs that wait, whole, and are named together: the files of a run that shows them only once
// all are known to be good, and the files that replace others. Before any is named, those that
// replace a file reach the disk in one pass (the whole file system synced where it can be, else
// each file by itself), and after the names are given each folder is synced once: a crash at any
// moment leaves every replaced file as it was or whole and new, never empty, without a wait for
// every file and every folder. The first kHeldOpen wait open and without a name; the rest are set
// aside under temporary names, as so many open files would exhaust the descriptors and memory.
// Used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/output/temporary_output.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

class PublishBatch {
 public:
  static constexpr std::size_t kHeldOpen = 32;

  // Outputs below `root` (the output folder), whose file system is the one synced.
  PublishBatch(platform::FileSystem& fs, std::string root);
  // Outputs never published are removed with it.
  ~PublishBatch() = default;
  PublishBatch(const PublishBatch&) = delete;
  PublishBatch& operator=(const PublishBatch&) = delete;

  // Takes `output` once its data is written (opened, not yet closed), to be named by Publish with
  // `attributes`. Fails as TemporaryOutput::Close and SetAside (kCannotWrite naming its real
  // path); the output then goes.
  Result Add(std::unique_ptr<TemporaryOutput> output, const KeptAttributes& attributes);
  std::size_t size() const { return pending_.size(); }

  // Puts what replaces a file on the disk, names every output (TemporaryOutput::Publish), then
  // syncs each folder that received a replacing file. An output that cannot be named, or whose
  // data could not be put on the disk (it would replace a file), is added to *failed with why and
  // is removed; *written counts those named. The batch is empty afterwards.
  void Publish(std::vector<DecryptReport::NotWritten>* failed, std::int32_t* written);

 private:
  struct Pending {
    std::unique_ptr<TemporaryOutput> output;
    KeptAttributes attributes;
    bool open;  // still held open (not set aside)
  };

  platform::FileSystem& fs_;
  std::string root_;
  bool wholeFileSystem_;  // one sync of the file system serves every file
  std::vector<Pending> pending_;
  std::size_t held_ = 0;
};

}  // namespace tvx
