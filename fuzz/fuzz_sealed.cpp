// The sealed reader (prelude, entry frames, records, chunks, directory) under listing, testing,
// decrypting, deleting and reading ranges: never a crash or a hang, and a container with any of
// its bytes changed or cut gives out no file and is left as it was by a failed delete; bytes
// after its directory change nothing. The input is either a whole file (first byte 0) or edits of
// a good container made once: (offset, value) pairs and a cut or growth, so that the search
// reaches the records, chunks and directory behind the prelude.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/container.h"
#include "engine/container_operations.h"
#include "engine/sealed/encrypt.h"
#include "support/memory_file_system.h"
#include "support/plain_context.h"

namespace {

constexpr char kPassword[] = "fuzz";
constexpr tvx::KdfCost kCheap{1, 8};

// A container of a folder, a stored file, a compressed file of two chunks and an empty file.
const std::string& GoodContainer() {
  static const std::string bytes = [] {
    tvx::testing::MemoryFileSystem fs;
    fs.CreateDirectory("/d");
    fs.SetFile("/d/a.txt", std::string(70000, 'a'));
    fs.SetFile("/b.bin", "stored bytes");
    fs.SetFile("/e", "");
    const std::vector<tvx::EncryptSource> sources{{"/d", 0}, {"/b.bin", 0}, {"/e", 0}};
    if (!tvx::EncryptSealed(tvx::testing::PlainContext(fs), sources, "/good.code", kPassword, {true, kCheap}).ok()) {
      std::abort();
    }
    return fs.GetFile("/good.code").value();
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes;
  if (size > 0 && data[0] == 0) {
    bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    bytes = GoodContainer();
    std::size_t i = size > 0 ? 1 : 0;
    for (; i + 3 <= size; i += 3) {
      const std::size_t at = (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % (bytes.size() + 1);
      if (at == bytes.size()) {
        bytes.push_back(static_cast<char>(data[i + 2]));
      } else {
        bytes[at] = static_cast<char>(data[i + 2]);
      }
    }
    if (i < size) bytes.resize(bytes.size() * data[i] / 256 + (data[i] == 255 ? bytes.size() / 256 + 1 : 0));
  }
  // The good container's bytes, whatever follows them: the directory alone says what it holds.
  const std::string& good = GoodContainer();
  const bool intact = bytes.size() >= good.size() && bytes.compare(0, good.size(), good) == 0;

  tvx::testing::MemoryFileSystem fs;
  fs.SetFile("/c.code", bytes);
  fs.CreateDirectory("/out");
  const tvx::OperationContext context = tvx::testing::PlainContext(fs);
  std::vector<tvx::ListedEntry> listed;
  const bool listedOk = tvx::ListContainer(context, "/c.code", kPassword, &listed).ok();
  tvx::TestReport report;
  const bool testedOk = tvx::TestContainer(context, "/c.code", kPassword, {}, &report).ok();
  bool whole = testedOk;
  for (const tvx::TestedEntry& entry : report.entries) whole = whole && entry.state == tvx::EntryState::kWhole;
  tvx::DecryptReport decrypted;
  const bool decryptedOk = tvx::DecryptContainer(context, "/c.code", "/out", kPassword, {}, &decrypted).ok();
  if (!intact) {
    // Nothing may pass: not the directory, not the data, and no file may come out.
    if (whole || decryptedOk || fs.FilePaths().size() != 1) std::abort();
    // Delete authenticates the kept entries' chunks as it copies them, but not the removed one's,
    // so it may succeed; a failure leaves the container as it was.
    if (!tvx::DeleteEntries(context, "/c.code", kPassword, {0}, nullptr).ok() && fs.GetFile("/c.code") != bytes) {
      std::abort();
    }
  } else if (!listedOk || !whole || !decryptedOk || decrypted.written != 4) {
    std::abort();
  }

  // Ranges of every entry: an intact container gives each the bytes decrypt restored.
  std::unique_ptr<tvx::Container> container;
  if (!tvx::OpenContainer(context, "/c.code", kPassword, &container).ok()) {
    if (intact) std::abort();
    return 0;
  }
  for (std::int32_t index = 0; index < 4; ++index) {
    std::unique_ptr<tvx::EntryReader> reader;
    if (!container->OpenEntry(index, &reader).ok()) {
      if (intact) std::abort();
      continue;
    }
    const std::int64_t size = reader->size();
    const std::optional<std::string> restored = intact ? fs.GetFile(index == 1 ? "/out/d/a.txt"
                                                                    : index == 2 ? "/out/b.bin"
                                                                                 : "/out/e")
                                                       : std::nullopt;
    for (const std::int64_t offset : {std::int64_t{0}, size / 3, size - 1, size + 5}) {
      std::vector<std::uint8_t> out(70000);
      std::size_t got = 0;
      const bool read = reader->ReadAt(offset, out, &got).ok();
      if (!intact || index == 0) continue;
      const std::size_t from = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, size));
      if (!read || !restored || restored->compare(from, got, reinterpret_cast<const char*>(out.data()), got) != 0 ||
          got != std::min<std::size_t>(out.size(), restored->size() - from)) {
        std::abort();
      }
    }
  }
  return 0;
}
