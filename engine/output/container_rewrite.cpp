#include "engine/output/container_rewrite.h"

#include <optional>

#include "engine/output/created_file.h"
#include "engine/output/temporary_output.h"
#include "engine/output/write_protection.h"
#include "platform/path.h"

namespace tvx {

Result RewriteContainer(platform::FileSystem& fs, const std::string& target, const RewriteBody& write) {
  using enum ResultKind;
  platform::Error reason = platform::Error::kOk;
  if (Result writable = RefuseWriteProtected(fs, target); !writable.ok()) return writable;
  const std::string newPath = target + ".new";
  // Under the lock no other writer is making one: a plain file there is a killed run's and goes.
  // A link (symbolic or hard) or a FIFO there was put by someone else: it is named and stays.
  reason = platform::CheckOwnOutputName(fs, newPath);
  if (reason == platform::Error::kOk) {
    const std::optional<platform::FileInfo> leftover = fs.LinkStat(newPath);
    if (leftover && leftover->links > 1) reason = platform::Error::kLink;
  }
  if (reason != platform::Error::kOk) return Result::Failure(kCannotCreate, newPath, reason);
  auto out = fs.CreateNew(newPath, &reason);
  if (!out && reason == platform::Error::kExists && (reason = fs.Remove(newPath)) == platform::Error::kOk) {
    out = fs.CreateNew(newPath, &reason);
  }
  if (!out) return Result::Failure(kCannotCreate, newPath, reason);
  CreatedFile removeOnFailure(fs, newPath);
  if (Result written = write(*out, newPath); !written.ok()) return written;
  // The rewritten container keeps the permissions the user gave the old one, and its owner and
  // group where this process may give them: given through the open file, which was made
  // owner-only, so that no one else opens it meanwhile.
  if (reason = ApplyAttributes(*out, AttributesFor(fs, target)); reason != platform::Error::kOk) {
    return Result::Failure(kCannotWrite, newPath, reason);
  }
  // On the disk before it takes the container's name, as every new container is
  // (kContainerDurability).
  if (!out->Sync() || !out->Close()) return Result::Failure(kCannotWrite, newPath, out->LastError());
  out.reset();

  // One atomic step: the path names either the old container or the whole new one.
  if (reason = fs.Rename(newPath, target); reason != platform::Error::kOk) {
    return Result::Failure(kCannotWrite, target, reason);
  }
  removeOnFailure.Keep();
  fs.SyncDirectory(platform::ContainingFolder(target));
  return Result::Ok();
}

}  // namespace tvx
