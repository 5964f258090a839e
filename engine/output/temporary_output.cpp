#include "engine/output/temporary_output.h"

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "engine/output/names.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/stdio_file.h"
#include "platform/system_charset.h"

namespace tvx {
namespace {

// Enough for any folder, however crowded; past it something else is wrong.
constexpr int kMaxNameTries = 100;

constexpr char kTemporarySuffix[] = ".tvx-part";
constexpr std::size_t kRandomDigits = 16;

// ".NAME.tvx-part" and 16 random hexadecimal digits: hidden, named after the file it becomes
// (unless that would be longer than a file name may be), and a name no entry of a container can be
// sure to take: one that does is not replaced (the naming never replaces), it only fails.
std::string TemporaryName(const std::string& relative) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string last = platform::LastComponent(relative);
  // A name that cannot be measured (not narrow text) is left out, as one too long would be.
  const std::optional<std::string> utf8 = platform::NarrowToUtf8(last);
  std::string name = ".";
  if (utf8 && platform::FileNameLength(*utf8) + sizeof kTemporarySuffix + kRandomDigits <= kMaxFileNameLength) {
    name.append(last);
  }
  name.append(kTemporarySuffix);
  const std::uint64_t value = random();
  for (std::size_t i = 0; i < kRandomDigits; ++i) name.push_back("0123456789abcdef"[(value >> (4 * i)) & 15]);
  const std::string folder = platform::FolderPart(relative);
  return folder.empty() ? name : platform::JoinPath(folder, name);
}

}  // namespace

TemporaryOutput::TemporaryOutput(platform::FileSystem& fs, std::string finalPath)
    : fs_(fs),
      root_(platform::ContainingFolder(finalPath)),
      relative_(platform::LastComponent(finalPath)),
      finalPath_(std::move(finalPath)) {}

TemporaryOutput::TemporaryOutput(platform::FileSystem& fs, const std::string& root, std::string relative)
    : fs_(fs), root_(root), relative_(std::move(relative)), finalPath_(platform::JoinPath(root, relative_)) {}

TemporaryOutput::~TemporaryOutput() { Discard(); }

Result TemporaryOutput::Open(std::size_t bufferSize) {
  // The naming would not follow a link at the real name, but it would still replace what the
  // user put there: a link or a FIFO in the way is named, and stays.
  const std::optional<platform::FileInfo> existing = fs_.LinkStat(finalPath_);
  platform::Error reason = platform::CheckOwnOutputName(existing);
  if (reason != platform::Error::kOk) return Result::Failure(ResultKind::kCannotCreate, finalPath_, reason);
  replaces_ = existing.has_value();
  file_ = fs_.CreateUnnamedBelow(root_, relative_, &reason, bufferSize);
  for (int attempt = 0; !file_ && reason == platform::Error::kUnsupported && attempt < kMaxNameTries; ++attempt) {
    temporary_ = TemporaryName(relative_);
    file_ = fs_.CreateNewBelow(root_, temporary_, &reason, bufferSize);
    if (!file_ && reason == platform::Error::kExists) reason = platform::Error::kUnsupported;  // another name
  }
  if (!file_) {
    temporary_.clear();
    return Result::Failure(ResultKind::kCannotCreate, finalPath_, reason);
  }
  if (!temporary_.empty()) temporaryPath_ = platform::JoinPath(root_, temporary_);
  return Result::Ok();
}

Result TemporaryOutput::Commit(const KeptAttributes& attributes, Durability durability) {
  if (Result closed = Close(durability); !closed.ok()) return closed;
  return Publish(attributes);
}

Result TemporaryOutput::Failed(platform::Error reason) {
  Discard();
  return Result::Failure(ResultKind::kCannotWrite, finalPath_, reason);
}

Result TemporaryOutput::Close(Durability durability) {
  // A file that took the free name meanwhile is never replaced: nothing to sync for.
  synced_ = durability == Durability::kAlways || (durability == Durability::kWhenReplacing && replaces_);
  if (!(synced_ ? file_->Sync() : file_->Flush())) return Failed(file_->LastError());
  return Result::Ok();
}

platform::Error TemporaryOutput::NameTemporarily() {
  platform::Error reason = platform::Error::kExists;
  for (int attempt = 0; reason == platform::Error::kExists && attempt < kMaxNameTries; ++attempt) {
    std::string name = TemporaryName(relative_);
    reason = fs_.LinkBelow(*file_, root_, name);
    if (reason == platform::Error::kOk) {
      temporary_ = std::move(name);
      temporaryPath_ = platform::JoinPath(root_, temporary_);
    }
  }
  return reason;
}

Result TemporaryOutput::SetAside(const KeptAttributes& attributes) {
  platform::Error reason = ApplyAttributes(*file_, attributes);
  if (reason == platform::Error::kOk && temporary_.empty()) reason = NameTemporarily();
  if (reason == platform::Error::kOk && !file_->Close()) reason = file_->LastError();
  if (reason != platform::Error::kOk) return Failed(reason);
  file_.reset();
  attributed_ = true;
  return Result::Ok();
}

Result TemporaryOutput::Publish(const KeptAttributes& attributes) {
  platform::Error reason = attributed_ ? platform::Error::kOk : ApplyAttributes(*file_, attributes);
  bool linked = false;
  if (reason == platform::Error::kOk && temporary_.empty()) {
    // A file without a name: linked, which never replaces; over an existing file it takes a
    // temporary name first and is renamed over it.
    if (replaces_) {
      reason = NameTemporarily();
    } else {
      reason = fs_.LinkBelow(*file_, root_, relative_);
      linked = reason == platform::Error::kOk;
    }
  }
  // A named file is closed before it shows, so that a close that loses data keeps it hidden.
  if (reason == platform::Error::kOk && file_ && !linked) {
    if (!file_->Close()) reason = file_->LastError();
    file_.reset();
  }
  if (reason == platform::Error::kOk && !linked) {
    reason = replaces_ ? fs_.RenameBelow(root_, temporary_, relative_)
                       : fs_.RenameBelowNoReplace(root_, temporary_, relative_);
  }
  if (reason == platform::Error::kOk && linked && !file_->Close()) {
    // The name given is this run's own (the link replaced nothing): it goes with the data.
    reason = file_->LastError();
    fs_.Remove(finalPath_);
  }
  if (reason != platform::Error::kOk) return Failed(reason);
  file_.reset();
  temporary_.clear();
  temporaryPath_.clear();
  if (synced_) fs_.SyncDirectory(platform::ContainingFolder(finalPath_));
  return Result::Ok();
}

void TemporaryOutput::Discard() {
  if (file_) {
    file_->Close();
    file_.reset();
  }
  if (!temporary_.empty()) {
    fs_.Remove(temporaryPath_);
    temporary_.clear();
    temporaryPath_.clear();
  }
}

std::size_t FittingOutputBuffer(std::uint64_t size) {
  return std::min(platform::kDefaultFileBuffer, platform::FittingBuffer(size));
}

KeptAttributes AttributesFor(platform::FileSystem& fs, const std::string& path) {
  if (auto info = fs.Stat(path); info && info->is_regular) {
    return {info->permissions, KeptAttributes::Owner{info->owner, info->group}, std::nullopt};
  }
  return NewFileAttributes();
}

KeptAttributes NewFileAttributes() { return {platform::NewFilePermissions(), std::nullopt, std::nullopt}; }

platform::Error ApplyAttributes(platform::File& file, const KeptAttributes& attributes) {
  if (attributes.owner) file.SetOwner(attributes.owner->user, attributes.owner->group);
  platform::Error reason = file.SetPermissions(attributes.permissions);
  if (reason == platform::Error::kOk && attributes.modified) reason = file.SetTimes(*attributes.modified);
  return reason;
}

}  // namespace tvx
