#include "engine/output/temporary_output.h"

#include <optional>
#include <utility>

#include "engine/output/names.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/system_charset.h"

namespace tvx {
namespace {

// Enough for any folder where leftovers of killed runs pile up; past it something else is wrong.
constexpr int kMaxNameTries = 100;

constexpr char kTemporarySuffix[] = ".tvx-part";

// ".NAME.tvx-part", ".NAME.tvx-part1", ...: hidden, and named after the file it becomes, unless
// that would be longer than a file name may be.
std::string TemporaryName(const std::string& finalPath, int attempt) {
  const std::string last = platform::LastComponent(finalPath);
  // A name that cannot be measured (not narrow text) is left out, as one too long would be.
  const std::optional<std::string> utf8 = platform::NarrowToUtf8(last);
  std::string name = ".";
  if (utf8 && platform::FileNameLength(*utf8) + sizeof kTemporarySuffix + 4 <= kMaxFileNameLength) name.append(last);
  name.append(kTemporarySuffix);
  if (attempt > 0) name.append(std::to_string(attempt));
  return platform::JoinPath(platform::ContainingFolder(finalPath), name);
}

}  // namespace

std::unique_ptr<platform::File> CreatePrivateTemporary(platform::FileSystem& fs, const std::string* root,
                                                       const std::string& finalPath, std::string* temporaryPath,
                                                       platform::Error* reason, std::size_t bufferSize) {
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    std::string path = TemporaryName(finalPath, attempt);
    std::unique_ptr<platform::File> file =
        root ? fs.CreateNewBelow(*root, path, reason, bufferSize) : fs.CreateNew(path, reason, bufferSize);
    if (!file) {
      if (*reason == platform::Error::kExists) continue;
      return nullptr;
    }
    const std::string made = root ? platform::JoinPath(*root, path) : path;
    *reason = fs.SetPermissions(made, platform::kPrivatePermissions);
    if (*reason == platform::Error::kOk) {
      *temporaryPath = std::move(path);
      return file;
    }
    file->Close();
    file.reset();
    fs.Remove(made);
    return nullptr;
  }
  return nullptr;
}

TemporaryOutput::TemporaryOutput(platform::FileSystem& fs, std::string finalPath)
    : fs_(fs), finalPath_(std::move(finalPath)) {}

TemporaryOutput::TemporaryOutput(platform::FileSystem& fs, const std::string& root, std::string relative)
    : fs_(fs), below_(true), root_(root), relative_(std::move(relative)), finalPath_(platform::JoinPath(root, relative_)) {}

TemporaryOutput::~TemporaryOutput() { Discard(); }

std::string TemporaryOutput::Below(const std::string& path) const {
  // Every path of this output is the root's joined with a relative one.
  const std::string prefix = platform::JoinPath(root_, "");
  return path.substr(prefix.size());
}

Result TemporaryOutput::Open(std::size_t bufferSize) {
  // The rename would not follow a link at the real name, but it would still replace what the
  // user put there: a link or a FIFO in the way is named, and stays.
  platform::Error reason = platform::CheckOwnOutputName(fs_, finalPath_);
  if (reason != platform::Error::kOk) return Result::Failure(ResultKind::kCannotCreate, finalPath_, reason);
  std::string path;
  file_ = CreatePrivateTemporary(fs_, below_ ? &root_ : nullptr, below_ ? relative_ : finalPath_, &path, &reason,
                                 bufferSize);
  if (!file_) return Result::Failure(ResultKind::kCannotCreate, finalPath_, reason);
  temporaryPath_ = below_ ? platform::JoinPath(root_, path) : std::move(path);
  return Result::Ok();
}

Result TemporaryOutput::Commit(const KeptAttributes& attributes, Durability durability) {
  if (Result closed = Close(durability); !closed.ok()) return closed;
  return Publish(attributes);
}

Result TemporaryOutput::Close(Durability durability) {
  synced_ = durability == Durability::kAlways || platform::Exists(fs_, finalPath_);
  platform::Error reason = platform::Error::kOk;
  if (!(synced_ ? file_->Sync() : file_->Flush()) || !file_->Close()) reason = file_->LastError();
  file_.reset();
  if (reason != platform::Error::kOk) {
    Discard();
    return Result::Failure(ResultKind::kCannotWrite, finalPath_, reason);
  }
  return Result::Ok();
}

Result TemporaryOutput::Publish(const KeptAttributes& attributes) {
  platform::Error reason = ApplyAttributes(fs_, temporaryPath_, attributes);
  if (reason == platform::Error::kOk) {
    reason = below_ ? fs_.RenameBelow(root_, Below(temporaryPath_), relative_)
                    : fs_.Rename(temporaryPath_, finalPath_);
  }
  if (reason != platform::Error::kOk) {
    Discard();
    return Result::Failure(ResultKind::kCannotWrite, finalPath_, reason);
  }
  temporaryPath_.clear();
  if (attributes.modified) fs_.SetTimes(finalPath_, *attributes.modified);
  if (synced_) fs_.SyncDirectory(platform::ContainingFolder(finalPath_));
  return Result::Ok();
}

void TemporaryOutput::Discard() {
  if (file_) {
    file_->Close();
    file_.reset();
  }
  if (!temporaryPath_.empty()) {
    fs_.Remove(temporaryPath_);
    temporaryPath_.clear();
  }
}

KeptAttributes AttributesFor(platform::FileSystem& fs, const std::string& path) {
  if (auto info = fs.Stat(path); info && info->is_regular) {
    return {info->permissions, KeptAttributes::Owner{info->owner, info->group}, std::nullopt};
  }
  return NewFileAttributes();
}

KeptAttributes NewFileAttributes() { return {platform::NewFilePermissions(), std::nullopt, std::nullopt}; }

platform::Error ApplyAttributes(platform::FileSystem& fs, const std::string& path, const KeptAttributes& attributes) {
  if (attributes.owner) fs.SetOwner(path, attributes.owner->user, attributes.owner->group);
  return fs.SetPermissions(path, attributes.permissions);
}

}  // namespace tvx
