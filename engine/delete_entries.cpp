#include "engine/delete_entries.h"

#include <algorithm>
#include <cstring>

#include "engine/container_reader.h"
#include "engine/created_file.h"
#include "engine/progress_counter.h"
#include "platform/path.h"

namespace tvx {
namespace {

// Kept data is copied unchanged, so it needs no 4096-byte chunks: it moves in large blocks, which
// the real file system copies inside the kernel, one pass and no copy through this process.
// Progress is posted after each block.
constexpr std::int64_t kCopyBlock = 8 * 1024 * 1024;

// Copies `size` bytes unchanged; false on a short read or a failed write.
bool CopyBytes(platform::File& from, platform::File& to, std::int64_t size, ProgressCounter& progress) {
  while (size > 0) {
    const std::int64_t n = std::min(size, kCopyBlock);
    if (to.CopyFrom(from, n) != n) return false;
    size -= n;
    progress.Count(n);
    progress.PostIfChanged();
  }
  return true;
}

// Writes the kept entries of `container` into `out` behind a header with the new count.
bool WriteShrunk(OpenedContainer& container, const std::vector<std::int32_t>& removed, platform::File& out,
                 ProgressCounter& progress) {
  const std::int64_t newCount = container.count - static_cast<std::int64_t>(removed.size());
  // Only the count changes; the source folder field and the padding stay byte for byte.
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, container.header, sizeof header);
  auto digits = FormatText("%.20lld", static_cast<long long>(newCount));
  if (!digits || digits->size() != 20) return false;
  std::memcpy(header + kHeaderMagicSize, digits->data(), digits->size());
  SealHeader(container.keys, header);
  if (!out.Write(container.marker, kMarkerSize) || !out.Write(header, sizeof header)) return false;
  progress.Count(kHeaderSize);

  for (std::int32_t i = 0; i < container.count; ++i) {
    std::uint8_t sealed[kRecordSize];
    if (container.file->Read(sealed, sizeof sealed) != kRecordSize) return false;
    std::uint8_t plain[kRecordSize];
    std::memcpy(plain, sealed, sizeof plain);
    AesContext context;
    SealRecord(container.keys, context, plain);
    const EntryRecord record = ParseEntryRecord(plain);
    if (!HasSoundSizes(record)) return false;
    if (std::binary_search(removed.begin(), removed.end(), i)) {
      if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) return false;
      progress.AdjustTotal(-(kRecordSize + record.storedSize));
      continue;
    }
    if (record.storedSize > BytesLeft(container)) return false;
    if (!out.Write(sealed, sizeof sealed)) return false;
    progress.Count(kRecordSize);
    if (!CopyBytes(*container.file, out, record.storedSize, progress)) return false;
  }
  // On the disk before it takes the container's name.
  return out.Sync() && out.Close();
}

}  // namespace

std::int32_t DeleteEntries(const std::string& containerPath, const std::string& password,
                           const std::vector<std::int32_t>& selection, NotificationTarget* target) {
  if (selection.empty()) return 0;
  auto fail = [&](std::int32_t code) {
    Notify(target, JN_DELETE_FAILED, 0);
    return code;
  };
  OpenedContainer container;
  if (std::int32_t status = OpenContainerForReading(containerPath, password, &container); status != 0) {
    if (status == -3) {
      Notify(target, JN_WRONG_PASSWORD, 0);
      return -3;
    }
    return fail(status);
  }
  std::vector<std::int32_t> removed(selection);
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  // A position that is not there would make the new count disagree with the entries.
  if (removed.front() < 0 || removed.back() >= container.count) return fail(-1);

  const std::string newPath = containerPath + ".new";
  CreatedFile removeOnFailure;
  auto out = platform::Fs().Create(newPath);
  if (!out) return fail(-1);
  removeOnFailure.Reset(newPath);
  ProgressCounter progress(target, container.size);
  if (!WriteShrunk(container, removed, *out, progress)) return fail(-1);
  out.reset();
  container.file.reset();

  // One atomic step: the path names either the old container or the whole new one.
  if (platform::Fs().Rename(newPath, containerPath) != platform::Error::kOk) return fail(-1);
  removeOnFailure.Keep();
  platform::Fs().SyncDirectory(platform::FolderPart(containerPath));

  progress.Finish();
  Notify(target, JN_DELETED, static_cast<std::int64_t>(removed.size()));
  return container.count - static_cast<std::int32_t>(removed.size());
}

}  // namespace tvx
