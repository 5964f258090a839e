#include "engine/decrypt_container.h"

#include <algorithm>

#include "engine/container_reader.h"
#include "engine/created_file.h"
#include "engine/progress_counter.h"
#include "platform/memory_reuse.h"
#include "platform/path.h"
#include "staging/zip_staging.h"

namespace tvx {
namespace {

// How many names a temporary archive may try before the entry fails.
constexpr int kArchiveNameTries = 100;

// Creates the temporary archive for a zipped entry under a name no file has yet: `base` + ".zip"
// first, then `base` + ".1.zip", ".2.zip"... so no file of the user's is ever replaced.
std::unique_ptr<platform::File> CreateArchive(const std::string& base, std::string* path) {
  for (int attempt = 0; attempt < kArchiveNameTries; ++attempt) {
    *path = attempt == 0 ? base + ".zip" : base + "." + std::to_string(attempt) + ".zip";
    platform::Error error = platform::Error::kOk;
    if (auto file = platform::Fs().CreateNew(*path, &error)) return file;
    if (error != platform::Error::kExists) return nullptr;
  }
  return nullptr;
}

bool IsUsableName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// Decrypts `record`'s data from the container's position into `out`, dropping the padding.
// False on a short read or a failed write.
bool StreamData(OpenedContainer& container, AesContext& context, const EntryRecord& record,
                platform::File& out, ProgressCounter& progress) {
  std::uint8_t buffer[kChunkSize];
  std::int64_t stored = record.storedSize;
  std::int64_t data = record.dataSize;
  while (stored > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(stored, kChunkSize));
    if (container.file->Read(buffer, n) != static_cast<std::int64_t>(n)) return false;
    AesCtrApply(context, buffer, buffer, static_cast<std::int32_t>(n));
    const std::size_t keep = static_cast<std::size_t>(std::min<std::int64_t>(data, static_cast<std::int64_t>(n)));
    if (!out.Write(buffer, keep)) return false;
    stored -= static_cast<std::int64_t>(n);
    data -= static_cast<std::int64_t>(keep);
    progress.Count(static_cast<std::int64_t>(n));
    progress.PostIfChanged();
  }
  return out.Close();
}

}  // namespace

std::int32_t DecryptContainer(const std::string& containerPath, const std::string& outputFolder,
                              const std::string& password, const std::vector<std::int32_t>& selection,
                              NotificationTarget* target) {
  // Unpacking zipped entries allocates and frees the same memory for every entry.
  platform::KeepFreedMemoryForReuse();
  OpenedContainer container;
  if (std::int32_t status = OpenContainerForReading(containerPath, password, &container); status != 0) {
    return status;
  }
  // Positions listed twice are written once; positions that do not exist are never met.
  std::vector<std::int32_t> chosen(selection);
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  auto selected = [&](std::int32_t i) { return chosen.empty() || std::binary_search(chosen.begin(), chosen.end(), i); };

  ProgressCounter progress(target, container.size - kFirstRecordOffset);
  std::int32_t written = 0;
  for (std::int32_t i = 0; i < container.count; ++i) {
    AesContext context;
    EntryRecord record;
    if (ReadEntryRecord(*container.file, container.keys, context, &record) != ReadStatus::kOk) return -1;
    if (!HasSoundSizes(record)) return -1;
    progress.Count(kRecordSize);
    if (!selected(i)) {
      if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) return -1;
      progress.Count(record.storedSize);
      progress.PostIfChanged();
      continue;
    }
    // Data cut off: fail before any output exists rather than write a shortened file.
    if (record.storedSize > BytesLeft(container)) return -1;

    const std::string name = platform::LastComponentAnySeparator(record.name);
    const std::string outputPath = platform::JoinPath(outputFolder, name);
    NotifyText(target, JN_WRITING, outputPath);
    if (!IsUsableName(name)) return -1;
    // An entry named like the container would truncate it while it is being read.
    if (platform::IsSameFile(outputPath, containerPath)) return -1;

    if (record.kind == 1) {
      std::string archivePath;
      auto archive = CreateArchive(outputPath, &archivePath);
      if (!archive) return -1;
      CreatedFile removeArchive(archivePath);
      if (!StreamData(container, context, record, *archive, progress)) return -1;
      if (!archive->Close()) return -1;
      if (!ExtractStagedZip(archivePath, outputPath)) return -1;
      // The archive is a plain copy of the file: one that cannot be removed fails the job.
      if (!removeArchive.Remove()) return -1;
    } else {
      auto out = platform::Fs().Create(outputPath);
      if (!out) return -1;
      if (!StreamData(container, context, record, *out, progress)) return -1;
    }
    ++written;
  }
  progress.Finish();
  return written;
}

}  // namespace tvx
