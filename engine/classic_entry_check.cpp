/*
 * Decides whether a zipped entry is whole. Its data are deciphered from the container into a
 * temporary archive file, and that archive is unpacked into a second temporary file; the outcome
 * of the unpacking is the answer. Each file is paired with a CreatedFile made right after it, so
 * both are removed again.
 */
#include "engine/classic_entry_check.h"

#include <algorithm>
#include <cstdlib>

#include "engine/created_file.h"
#include "platform/path.h"
#include "staging/new_file.h"
#include "staging/zip_staging.h"

namespace tvx {
namespace {

std::string TemporaryFolder() {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace

Result CheckZippedEntry(platform::FileSystem& fs, OpenedContainer& container, const std::string& containerPath,
                        AesContext& cipher, const EntryRecord& record, bool* whole) {
  using enum ResultKind;
  platform::Error reason = platform::Error::kOk;
  const std::string folder = TemporaryFolder();
  staging::NewFile archive = staging::CreateNewFile(fs, platform::JoinPath(folder, "tvx-test.zip"), &reason);
  if (!archive.file) return Result::Failure(kCannotCreate, folder, reason);
  CreatedFile removeArchive(fs, archive.path);
  // The whole stored size is read and deciphered, but only the first dataSize bytes are written,
  // the rest being the rounding to 16. For example, with dataSize 100 and stored 112, one chunk of
  // 112 bytes writes 100, and data drops to 0.
  std::uint8_t buffer[kChunkSize];
  std::int64_t stored = record.storedSize;
  std::int64_t data = record.dataSize;
  while (stored > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(stored, kChunkSize));
    const std::int64_t got = container.file->Read(buffer, n);
    if (got < 0) return Result::Failure(kCannotRead, containerPath, container.file->LastError());
    // Fewer bytes than asked means the file ends inside the entry's data, which is the container's
    // damage.
    if (got != static_cast<std::int64_t>(n)) return Result::Failure(kDamaged, containerPath);
    AesCtrApply(cipher, buffer, buffer, static_cast<std::int32_t>(n));
    const std::size_t keep = static_cast<std::size_t>(std::min<std::int64_t>(data, static_cast<std::int64_t>(n)));
    if (!archive.file->Write(buffer, keep)) return Result::Failure(kCannotWrite, archive.path, archive.file->LastError());
    stored -= static_cast<std::int64_t>(n);
    data -= static_cast<std::int64_t>(keep);
  }
  // The archive is closed before it is unpacked, so a write that fails only when closing is
  // reported here.
  if (!archive.file->Close()) return Result::Failure(kCannotWrite, archive.path, archive.file->LastError());
  staging::NewFile unpacked = staging::CreateNewFile(fs, platform::JoinPath(folder, "tvx-test.out"), &reason);
  if (!unpacked.file) return Result::Failure(kCannotCreate, folder, reason);
  // Only the name is reserved here: the handle is dropped so that ExtractStagedZip writes the file
  // by its path.
  unpacked.file.reset();
  CreatedFile removeUnpacked(fs, unpacked.path);
  *whole = ExtractStagedZip(fs, archive.path, unpacked.path, &reason);
  // A failure with a reason of the operating system's is this machine's, not the entry's.
  if (!*whole && reason != platform::Error::kOk) return Result::Failure(kCannotWrite, unpacked.path, reason);
  return Result::Ok();
}

}  // namespace tvx
