/*
 * Collects finished outputs and names them together. Add closes each in batch mode, keeps the
 * first kHeldOpen open and sets the rest aside under temporary names. Publish syncs the replacing
 * ones, names all of them, then syncs their folders once. Publish resets pending_ and held_, so
 * the batch can be filled again.
 */
#include "engine/output/publish_batch.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/path.h"

namespace tvx {

PublishBatch::PublishBatch(platform::FileSystem& fs, std::string root)
    : fs_(fs), root_(std::move(root)), wholeFileSystem_(fs.SyncsWholeFileSystem()) {}

Result PublishBatch::Add(std::unique_ptr<TemporaryOutput> output, const KeptAttributes& attributes) {
  if (Result closed = output->Close(TemporaryOutput::Durability::kInBatch); !closed.ok()) return closed;
  // held_ counts only the outputs kept open; with kHeldOpen at 32, the 33rd output is set aside.
  const bool open = held_ < kHeldOpen;
  if (open) {
    ++held_;
  } else {
    // Closed now: without one sync for the whole file system, a file that replaces another is
    // synced while it can still be.
    if (!wholeFileSystem_ && output->replaces() && !output->file().Sync()) {
      const platform::Error why = output->file().LastError();
      output->Discard();
      return Result::Failure(ResultKind::kCannotWrite, output->finalPath(), why);
    }
    if (Result setAside = output->SetAside(attributes); !setAside.ok()) return setAside;
  }
  pending_.push_back({std::move(output), attributes, open});
  return Result::Ok();
}

void PublishBatch::Publish(std::vector<DecryptReport::NotWritten>* failed, std::int32_t* written) {
  const bool replacing =
      std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.output->replaces(); });
  // One sync serves every file, and only when something replaces; its error fails every replacing
  // output.
  const platform::Error synced =
      replacing && wholeFileSystem_ ? fs_.SyncFileSystem(root_) : platform::Error::kOk;
  std::set<std::string> folders;  // that received a replacing file
  for (Pending& p : pending_) {
    TemporaryOutput& output = *p.output;
    platform::Error why = platform::Error::kOk;
    if (output.replaces()) {
      if (wholeFileSystem_) {
        why = synced;
      } else if (p.open && !output.file().Sync()) {
        why = output.file().LastError();
      }
    }
    if (why != platform::Error::kOk) {
      // Named, it could show over the file it replaces without its data.
      output.Discard();
      failed->push_back({output.finalPath(), Result::Failure(ResultKind::kCannotWrite, output.finalPath(), why)});
      continue;
    }
    const Result published = output.Publish(p.attributes);
    if (!published.ok()) {
      failed->push_back({output.finalPath(), published});
      continue;
    }
    ++*written;
    if (output.replaces()) folders.insert(platform::ContainingFolder(output.finalPath()));
  }
  // Folder sync results are ignored; the set keeps each folder to a single sync.
  for (const std::string& folder : folders) fs_.SyncDirectory(folder);
  pending_.clear();
  held_ = 0;
}

}  // namespace tvx
