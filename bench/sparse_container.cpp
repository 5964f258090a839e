// Writes a container for the listing benchmark without encrypting any data: COUNT records named
// like the files of one folder, each claiming DATA_SIZE bytes whose place in the file is left as
// a hole. The records are exactly what encrypting such files would write, so a listing cannot
// tell the difference, while a container of terabytes costs no disk space and no time to make.
// Usage: sparse_container OUT FOLDER COUNT DATA_SIZE   (password from TVX_PASSWORD)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/cipher/aes.h"
#include "engine/classic/format.h"
#include "engine/cipher/key_derivation.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace {

// Names of the listing corpus: f00000.txt, f00001.txt, ... as the benchmark script makes them.
std::string EntryName(long index) {
  char name[32];
  std::snprintf(name, sizeof name, "f%05ld.txt", index);
  return name;
}

int Fail(const char* what) {
  std::fprintf(stderr, "sparse_container: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: sparse_container OUT FOLDER COUNT DATA_SIZE");
  const char* password = std::getenv("TVX_PASSWORD");
  if (!password) return Fail("TVX_PASSWORD is not set");
  const std::string out = argv[1];
  const std::string folder = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  const std::int64_t dataSize = std::strtoll(argv[4], nullptr, 10);
  if (count < 0 || dataSize < 0 || dataSize > tvx::kMaxStoredNumber) return Fail("bad count or size");

  const tvx::KeyAndIv keys = tvx::DeriveKeyAndIv(password);
  auto file = tvx::platform::RealFileSystem().Create(out);
  if (!file) return Fail("cannot create the output");

  std::uint8_t marker[tvx::kMarkerSize];
  tvx::MakeMarker(marker, 0, 0);
  std::uint8_t header[tvx::kHeaderSize];
  if (!tvx::FormatContainerHeader(count, folder, header)) return Fail("folder too long");
  tvx::EncipherHeader(keys, header);
  if (!file->Write(marker, sizeof marker) || !file->Write(header, sizeof header)) return Fail("write failed");

  tvx::EntryRecord record;
  record.kind = tvx::EntryKind::kPlain;
  record.sourceSize = dataSize;
  record.dataSize = dataSize;
  record.storedSize = tvx::StoredSizeFor(dataSize);
  record.timeStamp = 1'700'000'000u;
  for (long i = 0; i < count; ++i) {
    record.name = EntryName(i);
    record.path = tvx::platform::JoinPath(folder, record.name);
    std::uint8_t block[tvx::kRecordSize];
    if (!tvx::FormatEntryRecord(record, block)) return Fail("path too long");
    tvx::AesContext context;
    tvx::EncipherRecord(keys, context, block);
    if (!file->Write(block, sizeof block)) return Fail("write failed");
    if (!file->Seek(record.storedSize, tvx::platform::SeekFrom::kCurrent)) return Fail("seek failed");
  }
  // The last entry's data must end inside the file: one written block gives the file its length.
  if (count > 0 && record.storedSize > 0) {
    const std::uint8_t tail[16] = {};
    if (!file->Seek(-16, tvx::platform::SeekFrom::kCurrent) || !file->Write(tail, sizeof tail)) {
      return Fail("write failed");
    }
  }
  return file->Close() ? 0 : Fail("close failed");
}
