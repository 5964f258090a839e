// The opening step: the one place that knows every format. It opens the file once, reads its
// first bytes and hands the open file to the format they name.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "engine/classic/container.h"
#include "engine/classic/format.h"
#include "engine/container.h"
#include "engine/legacy/container.h"
#include "engine/sealed/container.h"

namespace tvx {
namespace {

// Classifies the file by its first bytes (enough for every format's marker) and makes the handle.
Result Classify(const OperationContext& context, std::unique_ptr<platform::File> file, const std::string& path,
                std::unique_ptr<platform::FileLock> lock, std::unique_ptr<Container>* container) {
  using enum ResultKind;
  const std::int64_t size = file->Size();
  if (size < 0) return Result::Failure(kCannotRead, path, file->LastError());
  std::uint8_t head[kMarkerSize] = {};
  const std::int64_t n = file->Read(head, sizeof head);
  if (n < 0) return Result::Failure(kCannotRead, path, file->LastError());
  const auto count = static_cast<std::size_t>(n);
  Result attached;
  if (auto sealed = AttachSealedContainer(context, file, size, head, count, path, lock, &attached)) {
    *container = std::move(sealed);
    return Result::Ok();
  }
  switch (ClassifyMarker(head, count)) {
    case MarkerKind::kClassic:
      *container = AttachClassicContainer(context, std::move(file), size, head, count, path, std::move(lock));
      return Result::Ok();
    case MarkerKind::kLegacy:
      *container = AttachLegacyContainer(context, file, head, count, path, lock);
      return Result::Ok();
    case MarkerKind::kUnreadable:
    case MarkerKind::kNotContainer:
      break;
  }
  return Result::Failure(kNotContainer, path);
}

}  // namespace

Result ExamineContainer(const OperationContext& context, const std::string& path, const OpenOptions& options,
                        std::unique_ptr<Container>* container) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  platform::Error reason = platform::Error::kOk;
  std::string target = path;
  std::unique_ptr<platform::FileLock> lock;
  if (options.access == OpenOptions::Access::kChange) {
    // Through a symbolic link the link's target is rewritten, so the link stays a link.
    const std::optional<std::string> resolved = fs.ResolvedPath(path, &reason);
    if (!resolved) return Result::Failure(kCannotRead, path, reason);
    target = *resolved;
    // One writer per container from here until the handle goes: a second one fails at once,
    // before it reads a container that is about to be replaced.
    lock = fs.LockExclusive(target, &reason);
    if (!lock) return Result::Failure(reason == platform::Error::kInUse ? kInUse : kCannotRead, target, reason);
  }
  std::unique_ptr<platform::File> file = fs.OpenForRead(target, &reason, options.bufferSize);
  if (!file) return Result::Failure(kCannotRead, target, reason);
  return Classify(context, std::move(file), target, std::move(lock), container);
}

Result ExamineContainer(const OperationContext& context, std::unique_ptr<platform::File> file, const std::string& name,
                        std::unique_ptr<Container>* container) {
  return Classify(context, std::move(file), name, nullptr, container);
}

Result OpenContainer(const OperationContext& context, const std::string& path, const Password& password,
                     std::unique_ptr<Container>* container, const OpenOptions& options) {
  std::unique_ptr<Container> examined;
  if (Result opened = ExamineContainer(context, path, options, &examined); !opened.ok()) return opened;
  if (Result unlocked = examined->Unlock(password); !unlocked.ok()) return unlocked;
  *container = std::move(examined);
  return Result::Ok();
}

}  // namespace tvx
