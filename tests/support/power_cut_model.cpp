/*
 * Records which file id each name holds now (now_) and on disk (onDisk_). Changes of names wait in
 * waiting_, in call order, until SyncDirectory on their folder or SyncFileSystem moves them into
 * onDisk_; dirty_ marks files written since their last successful Sync. The files it creates are
 * ModelFiles, which report writes and syncs back. Before each changing call, under mutex_,
 * CheckHeld replays each first part of waiting_ over a copy of onDisk_ and records a violation for
 * any watched path left holding nothing or an unsynced new file. Id kOld (1) stands for whatever a
 * watched path held when Watch was called; new files get ids from 2.
 */
#include "support/power_cut_model.h"

#include <utility>

#include "platform/path.h"

namespace tvx::testing {
namespace {
// Three violations are described in full; after them a single line says more followed.
constexpr std::size_t kShown = 3;
}  // namespace

using platform::Error;
using platform::File;

class PowerCutModel::ModelFile final : public platform::FileWrapper {
 public:
  ModelFile(std::unique_ptr<File> file, PowerCutModel& model, std::uint64_t id)
      : FileWrapper(std::move(file)), model_(model), id_(id) {}
  bool Write(const void* buffer, std::size_t size) override {
    // Reported before the write goes through, so the check sees the file dirty at a cut just after
    // it; a failed write still counts as dirty.
    model_.Wrote(id_);
    return target().Write(buffer, size);
  }
  bool Sync() override {
    const bool synced = target().Sync();
    // Only a successful sync marks the data as on the disk.
    if (synced) model_.Synced(id_);
    return synced;
  }
  std::uint64_t id() const { return id_; }

 private:
  PowerCutModel& model_;
  std::uint64_t id_;
};

PowerCutModel::PowerCutModel(platform::FileSystem& base, bool wholeFileSystemSync)
    : FileSystemWrapper(base), wholeFileSystemSync_(wholeFileSystemSync) {}

void PowerCutModel::Watch(const std::string& path) {
  // LinkStat runs before the lock is taken, so a link at the path also counts as held.
  const bool held = target().LinkStat(path).has_value();
  std::lock_guard lock(mutex_);
  watched_[path] = held;
  // A held path names kOld both on the disk and now.
  if (held) onDisk_[path] = now_[path] = kOld;
}

void PowerCutModel::CheckNow() {
  std::lock_guard lock(mutex_);
  CheckHeld("the end");
}

bool PowerCutModel::ReplacedNamesOnDisk() {
  std::lock_guard lock(mutex_);
  for (const auto& [path, held] : watched_) {
    if (!held) continue;
    const auto disk = onDisk_.find(path);
    const auto shown = now_.find(path);
    // A missing entry counts as 0: for example, kOld on the disk against 5 now returns false.
    if ((disk == onDisk_.end() ? 0 : disk->second) != (shown == now_.end() ? 0 : shown->second)) return false;
  }
  return true;
}

void PowerCutModel::CheckHeld(const char* what) {
  ++calls_;
  // Every first part of the waiting changes, from none to all.
  std::map<std::string, std::uint64_t> names = onDisk_;
  // With 2 changes waiting, the loop checks the states after 0, 1 and 2 of them: three possible
  // cuts.
  for (std::size_t applied = 0;; ++applied) {
    for (const auto& [path, held] : watched_) {
      const auto found = names.find(path);
      const std::uint64_t id = found == names.end() ? 0 : found->second;
      std::string wrong;
      if (id == 0 && held) wrong = "holds nothing";
      // kOld is never judged by dirty_: only new files can be short or empty on the disk.
      if (id > kOld && held && dirty_[id]) wrong = "holds a new file whose data is not on the disk";
      if (!wrong.empty()) {
        // The first few say what is wrong; the rest only that it goes on.
        if (violations_.size() >= kShown) {
          if (violations_.size() == kShown) violations_.push_back("and later moments as well");
          return;
        }
        violations_.push_back("before call " + std::to_string(calls_) + " (" + what + "), with " +
                              std::to_string(applied) + " of " + std::to_string(waiting_.size()) +
                              " changes of names on the disk: " + path + " " + wrong);
        return;  // one is enough to say what is wrong
      }
    }
    if (applied == waiting_.size()) return;
    const NameChange& change = waiting_[applied];
    if (change.id == 0) {
      names.erase(change.path);
    } else {
      names[change.path] = change.id;
    }
  }
}

std::uint64_t PowerCutModel::Named(const std::string& path) const {
  const auto found = now_.find(path);
  return found == now_.end() ? 0 : found->second;
}

void PowerCutModel::Change(const std::string& path, std::uint64_t id) {
  if (id == 0) {
    now_.erase(path);
  } else {
    now_[path] = id;
  }
  // The folder is kept so that SyncDirectory can apply only that folder's changes.
  waiting_.push_back({platform::ContainingFolder(path), path, id});
}

std::unique_ptr<File> PowerCutModel::Track(std::unique_ptr<File> file, std::uint64_t* id) {
  *id = nextId_++;
  // A new file starts clean, so an empty file that was created and never written is not a
  // violation.
  dirty_[*id] = false;
  return std::make_unique<ModelFile>(std::move(file), *this, *id);
}

std::unique_ptr<File> PowerCutModel::TrackNamed(std::unique_ptr<File> file, const std::string& path, bool truncated) {
  // A failed open is passed through and nothing is recorded.
  if (!file) return file;
  std::uint64_t id = 0;
  file = Track(std::move(file), &id);
  if (truncated) {
    // Emptied in place: the name is the same on the disk, the data are not.
    if (onDisk_.count(path)) onDisk_[path] = id;
    // Dirty before any write: until it is synced, a cut leaves this name on an empty or short
    // file.
    dirty_[id] = true;
  }
  Change(path, id);
  return file;
}

std::unique_ptr<File> PowerCutModel::Create(const std::string& path, Error* error, std::size_t buffer_size) {
  std::lock_guard lock(mutex_);
  CheckHeld("Create");
  return TrackNamed(target().Create(path, error, buffer_size), path, true);
}

std::unique_ptr<File> PowerCutModel::CreateNew(const std::string& path, Error* error, std::size_t buffer_size) {
  std::lock_guard lock(mutex_);
  CheckHeld("CreateNew");
  return TrackNamed(target().CreateNew(path, error, buffer_size), path, false);
}

std::unique_ptr<File> PowerCutModel::CreateUnnamedBelow(const std::string& root, const std::string& relative,
                                                        Error* error, std::size_t buffer_size) {
  std::lock_guard lock(mutex_);
  CheckHeld("CreateUnnamedBelow");
  auto file = target().CreateUnnamedBelow(root, relative, error, buffer_size);
  if (!file) return file;
  std::uint64_t id = 0;
  // The file is tracked, but no name changes until LinkBelow gives it one.
  return Track(std::move(file), &id);
}

Error PowerCutModel::LinkBelow(File& file, const std::string& root, const std::string& relative) {
  std::lock_guard lock(mutex_);
  CheckHeld("LinkBelow");
  // Only a ModelFile has an id; a file from elsewhere is linked without any change of names
  // recorded.
  auto* own = dynamic_cast<ModelFile*>(&file);
  const Error linked = FileSystemWrapper::LinkBelow(file, root, relative);
  if (linked == Error::kOk && own) Change(platform::JoinPath(root, relative), own->id());
  return linked;
}

Error PowerCutModel::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  CheckHeld("Rename");
  const Error renamed = target().Rename(from, to);
  if (renamed == Error::kOk) {
    const std::uint64_t id = Named(from);
    Change(to, id == 0 ? kOld : id);  // a file the model has not seen is an old one
    // The new name is queued before the old one is dropped: a cut after only the first change
    // leaves both names holding the file, never neither.
    Change(from, 0);
  }
  return renamed;
}

Error PowerCutModel::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  CheckHeld("Remove");
  const Error removed = target().Remove(path);
  if (removed == Error::kOk) Change(path, 0);
  return removed;
}

Error PowerCutModel::SyncDirectory(const std::string& folder) {
  std::lock_guard lock(mutex_);
  CheckHeld("SyncDirectory");
  const Error synced = target().SyncDirectory(folder);
  if (synced != Error::kOk) return synced;
  std::vector<NameChange> still;
  for (NameChange& change : waiting_) {
    // Changes in other folders stay queued, in their order.
    if (change.folder != folder) {
      still.push_back(std::move(change));
    } else if (change.id == 0) {
      onDisk_.erase(change.path);
    } else {
      onDisk_[change.path] = change.id;
    }
  }
  waiting_ = std::move(still);
  return synced;
}

Error PowerCutModel::SyncFileSystem(const std::string& folder) {
  std::lock_guard lock(mutex_);
  CheckHeld("SyncFileSystem");
  // Without whole-file-system sync the base is never called and kUnsupported is returned, though
  // the check above has already counted the call.
  if (!wholeFileSystemSync_) return Error::kUnsupported;
  const Error synced = target().SyncFileSystem(folder);
  if (synced != Error::kOk) return synced;
  // After a full sync the disk matches the current state, nothing waits, and every file is clean.
  onDisk_ = now_;
  waiting_.clear();
  for (auto& [id, dirty] : dirty_) dirty = false;
  return synced;
}

void PowerCutModel::Wrote(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  dirty_[id] = true;
  CheckHeld("a write");  // a cut just after it: a file already named would lose these bytes
}

void PowerCutModel::Synced(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // No check runs here, since a sync only brings the disk closer to the current state.
  dirty_[id] = false;
}

}  // namespace tvx::testing
