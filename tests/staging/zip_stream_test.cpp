#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shrinking_source.h"
#include "staging/zip_stream.h"
#include "support/fault_injection.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using platform::Error;
using staging::MemoryByteStream;
using testing::PatternBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

#ifndef _WIN32
// Runs a shell command (the standard zip tools) and returns its standard output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}
#endif

std::string Text(const MemoryByteStream& stream) { return {stream.bytes().begin(), stream.bytes().end()}; }

MemoryByteStream StreamOf(const std::string& bytes) {
  MemoryByteStream stream;
  stream.Write(bytes.data(), bytes.size());
  stream.Seek(0, platform::SeekFrom::kBegin);
  return stream;
}

// Packs `bytes` (as the file `dir`/in) into memory.
ZipOutcome Pack(const TempDir& dir, const std::string& bytes, MemoryByteStream* archive,
                std::optional<std::int64_t> when = std::nullopt, ZipProgress* progress = nullptr) {
  WriteFile(dir.File("in"), bytes);
  auto source = platform::RealFileSystem().OpenForRead(dir.File("in"));
  return PackSingleItemArchive(*source, static_cast<std::int64_t>(bytes.size()), when, *archive, progress);
}

struct Unpacked {
  ZipOutcome outcome;
  UnpackedItem item;
  std::string bytes;  // what reached the output
};

Unpacked Unpack(const TempDir& dir, const std::string& archive, std::int64_t limit = 1 << 30) {
  MemoryByteStream stream = StreamOf(archive);
  Unpacked u;
  {
    auto out = platform::RealFileSystem().Create(dir.File("out"));
    u.outcome = UnpackFirstItem(stream, *out, limit, nullptr, &u.item);
  }
  u.bytes = ReadFile(dir.File("out"));
  return u;
}

TEST(ZipStream, PacksOneItemThatStandardToolsAndUnpackingRestore) {
#ifdef _WIN32
  GTEST_SKIP() << "the standard zip tools are programs of the build machine, not of Windows";
#else
  // 0 and the buffer edges; the large one spans many copy buffers.
  for (std::size_t size : {0u, 1u, 4096u, 65536u, 65537u, 300001u}) {
    SCOPED_TRACE(size);
    TempDir dir;
    // Half repetitive so that deflate has work to do, half noise.
    const std::string bytes = std::string(size / 2, 'a') + PatternBytes(size - size / 2, size);
    MemoryByteStream archive;
    ASSERT_TRUE(Pack(dir, bytes, &archive).ok());
    EXPECT_EQ(archive.Tell(), static_cast<std::int64_t>(archive.bytes().size()));
    WriteFile(dir.File("a.zip"), Text(archive));
    EXPECT_EQ(Shell("unzip -Z1 " + dir.File("a.zip")), "TVXFile\n");
    // Deflate makes more of nothing and of one byte: those are stored.
    EXPECT_NE(Shell("unzip -Zv " + dir.File("a.zip")).find(size > 1 ? "deflated" : "none (stored)"), std::string::npos);
    EXPECT_EQ(Shell("unzip -p " + dir.File("a.zip") + " TVXFile"), bytes);

    const Unpacked u = Unpack(dir, Text(archive));
    ASSERT_TRUE(u.outcome.ok());
    EXPECT_EQ(u.bytes, bytes);
    EXPECT_EQ(u.item.size, static_cast<std::int64_t>(size));
  }
#endif
}

TEST(ZipStream, TheItemCarriesTheFilesTimeInTwoSecondSteps) {
  TempDir dir;
  std::tm local{};
  local.tm_year = 113;  // 2013-05-07 09:03:04 local time
  local.tm_mon = 4;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 3;
  local.tm_sec = 4;
  local.tm_isdst = -1;
  const std::int64_t when = static_cast<std::int64_t>(std::mktime(&local));
  MemoryByteStream archive;
  ASSERT_TRUE(Pack(dir, "dated", &archive, when).ok());
  EXPECT_EQ(Unpack(dir, Text(archive)).item.itemTime, when);
}

TEST(ZipStream, UnpacksArchivesOfOtherZipTools) {
#ifdef _WIN32
  GTEST_SKIP() << "the standard zip tools are programs of the build machine, not of Windows";
#else
  TempDir dir;
  const std::string first = PatternBytes(10000, 3) + std::string(20000, 'z');
  WriteFile(dir.File("first.bin"), first);
  WriteFile(dir.File("second.bin"), "second item, never extracted");
  const std::string d = dir.path().string();
  const struct {
    const char* what;
    std::string command;
  } cases[] = {
      {"stored", "cd " + d + " && zip -q -0 stored.zip first.bin second.bin"},
      {"deflated", "cd " + d + " && zip -q -9 deflated.zip first.bin second.bin"},
      // Streamed from a pipe: the sizes follow the data in a data descriptor.
      {"streamed", "cd " + d + " && cat first.bin | zip -q streamed.zip -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(c.command.c_str()), 0);
    const Unpacked u = Unpack(dir, ReadFile(dir.File(std::string(c.what) + ".zip")));
    ASSERT_TRUE(u.outcome.ok());
    EXPECT_EQ(u.bytes, first);
  }
#endif
}

// The bytes of a one-item archive in front of its item's data and behind them.
constexpr std::size_t kItemFrame = 30 + 7 + 46 + 7 + 22;

// Counts the bytes read from a file.
class CountedReads final : public platform::FileWrapper {
 public:
  CountedReads(std::unique_ptr<platform::File> file, std::int64_t& read) : FileWrapper(std::move(file)), read_(read) {}
  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::int64_t got = target().Read(buffer, size);
    if (got > 0) read_ += got;
    return got;
  }

 private:
  std::int64_t& read_;
};

TEST(ZipStream, DataThatDoNotDeflateAreStoredAndNoArchiveIsMoreThanItsFrameLarger) {
#ifdef _WIN32
  GTEST_SKIP() << "the standard zip tools are programs of the build machine, not of Windows";
#else
  constexpr std::size_t kBlock = 256 * 1024;
  // A start that deflates just enough to be worth it, then noise that deflate grows by a few
  // bytes a block: the deflated item overtakes the file and starts again, stored.
  const std::string turning = std::string(kBlock / 64 + 160, '\0') + PatternBytes(64 * kBlock, 4);
  const struct {
    const char* what;
    std::string bytes;
    bool restarted;  // the item was begun deflated and made again, stored
  } cases[] = {
      {"noise", PatternBytes(3 * kBlock + 99, 2), false},
      {"noise of one block", PatternBytes(kBlock, 3), false},
      {"a start that deflates, then noise", turning, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir.File("in"), c.bytes);
    std::int64_t read = 0;
    MemoryByteStream archive;
    {
      CountedReads source(platform::RealFileSystem().OpenForRead(dir.File("in")), read);
      ASSERT_TRUE(PackSingleItemArchive(source, static_cast<std::int64_t>(c.bytes.size()), std::nullopt, archive,
                                        nullptr, 4)
                      .ok());
    }
    EXPECT_EQ(archive.bytes().size(), c.bytes.size() + kItemFrame);
    // Stored from the first block, only that block is read again.
    const std::int64_t again = read - static_cast<std::int64_t>(c.bytes.size());
    EXPECT_EQ(again > static_cast<std::int64_t>(kBlock), c.restarted) << again;
    WriteFile(dir.File("a.zip"), Text(archive));
    EXPECT_NE(Shell("unzip -Zv " + dir.File("a.zip")).find("none (stored)"), std::string::npos);
    EXPECT_TRUE(Shell("unzip -p " + dir.File("a.zip") + " TVXFile") == c.bytes);
    const Unpacked u = Unpack(dir, Text(archive));
    ASSERT_TRUE(u.outcome.ok());
    EXPECT_TRUE(u.bytes == c.bytes);
  }
#endif
}

// Overwrites the 4 bytes at `at` (little-endian) in an archive.
void Put32(std::string& archive, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) archive[at + i] = static_cast<char>(value >> (8 * i));
}

// The offset of the central directory's first header.
std::size_t CentralHeader(const std::string& archive) { return archive.find("PK\x01\x02"); }

TEST(ZipStream, RefusesDamagedArchivesAndItemsOverTheLimit) {
  TempDir dir;
  const std::string bytes = std::string(40000, 'q') + PatternBytes(50000);
  MemoryByteStream packed;
  ASSERT_TRUE(Pack(dir, bytes, &packed).ok());
  const std::string good = Text(packed);

  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x5A);  // inside the data
  // The central directory claims more bytes than the data holds.
  std::string truncated = good.substr(0, 60) + good.substr(good.size() - 100);
  // Both headers claim 10 bytes, and 10 are allowed: the data inflates to more, which stops at 10.
  std::string understated = good;
  Put32(understated, 22, 10);
  Put32(understated, CentralHeader(good) + 24, 10);
  // Both headers carry another checksum.
  std::string otherChecksum = good;
  Put32(otherChecksum, 14, 0x12345678);
  Put32(otherChecksum, CentralHeader(good) + 16, 0x12345678);
  const std::string emptyArchive("PK\x05\x06" + std::string(18, '\0'), 22);
  const struct {
    const char* what;
    std::string archive;
    std::int64_t limit;
    ZipStatus status;
    std::size_t mostWritten;
  } cases[] = {
      {"not a ZIP archive", "plain text, no archive at all", 1 << 20, ZipStatus::kDamaged, 0},
      {"an empty stream", "", 1 << 20, ZipStatus::kDamaged, 0},
      {"an archive without items", emptyArchive, 1 << 20, ZipStatus::kDamaged, 0},
      {"damaged data", flipped, 1 << 20, ZipStatus::kDamaged, bytes.size()},
      {"cut short", good.substr(0, good.size() / 2), 1 << 20, ZipStatus::kDamaged, bytes.size()},
      {"data cut out", truncated, 1 << 20, ZipStatus::kDamaged, bytes.size()},
      {"sizes understated", understated, 10, ZipStatus::kTooLarge, 10},
      {"another checksum", otherChecksum, 1 << 20, ZipStatus::kDamaged, bytes.size()},
      // The archive announces more than the caller allows: not a byte is written.
      {"over the limit", good, static_cast<std::int64_t>(bytes.size()) - 1, ZipStatus::kTooLarge, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Unpacked u = Unpack(dir, c.archive, c.limit);
    EXPECT_EQ(u.outcome.status, c.status);
    EXPECT_EQ(u.outcome.reason, Error::kOk);
    EXPECT_LE(u.bytes.size(), c.mostWritten);
  }
  EXPECT_TRUE(Unpack(dir, good, static_cast<std::int64_t>(bytes.size())).outcome.ok());
}

// A stream whose Nth write fails, as a full disk under the container does.
class FailingStream final : public staging::ByteStream {
 public:
  explicit FailingStream(int failAt) : failAt_(failAt) {}
  std::int64_t Read(void* buffer, std::size_t size) override { return inner_.Read(buffer, size); }
  bool Write(const void* buffer, std::size_t size) override {
    return ++writes_ != failAt_ && inner_.Write(buffer, size);
  }
  bool Seek(std::int64_t offset, platform::SeekFrom from) override { return inner_.Seek(offset, from); }
  std::int64_t Tell() override { return inner_.Tell(); }
  platform::Error LastError() const override { return Error::kNoSpace; }
  int writes() const { return writes_; }

 private:
  MemoryByteStream inner_;
  int failAt_;
  int writes_ = 0;
};

TEST(ZipStream, PackingReportsWhatFailedAndStopsWhenAsked) {
  TempDir dir;
  const std::string bytes = PatternBytes(300000);
  WriteFile(dir.File("in"), bytes);
  // Noise is stored: by this thread alone, or with the reading a block ahead on another.
  for (unsigned workers : {0u, 4u}) {
    SCOPED_TRACE(workers);
    FailingStream counting(0);
    {
      auto source = platform::RealFileSystem().OpenForRead(dir.File("in"));
      ASSERT_TRUE(PackSingleItemArchive(*source, 300000, std::nullopt, counting, nullptr, workers).ok());
    }
    for (int n = 1; n <= counting.writes(); ++n) {
      SCOPED_TRACE(n);
      FailingStream failing(n);
      auto source = platform::RealFileSystem().OpenForRead(dir.File("in"));
      const ZipOutcome outcome = PackSingleItemArchive(*source, 300000, std::nullopt, failing, nullptr, workers);
      EXPECT_EQ(outcome.status, ZipStatus::kStreamFailed);
      EXPECT_EQ(outcome.reason, Error::kNoSpace);
    }

    // A source that fails to read, and one that ends before its measured size.
    testing::FaultInjectingFileSystem faulty(platform::RealFileSystem());
    faulty.FailNth(testing::FileOp::kRead, 2, Error::kIo);
    MemoryByteStream archive;
    auto source = faulty.OpenForRead(dir.File("in"), nullptr, 4096);
    ZipOutcome outcome = PackSingleItemArchive(*source, 300000, std::nullopt, archive, nullptr, workers);
    EXPECT_EQ(outcome.status, ZipStatus::kSourceFailed);
    EXPECT_EQ(outcome.reason, Error::kIo);
    testing::ShrinkingSourceFileSystem shrinking("in", 100);
    MemoryByteStream other;
    source = shrinking.OpenForRead(dir.File("in"), nullptr, 4096);
    outcome = PackSingleItemArchive(*source, source->Size(), std::nullopt, other, nullptr, workers);
    EXPECT_EQ(outcome.status, ZipStatus::kSourceChanged);
  }

  // Asked to stop after the second block: no third block is read.
  struct StopAfter final : ZipProgress {
    int blocks = 0;
    bool Advanced(std::int64_t) override { return ++blocks < 2; }
  } stop;
  MemoryByteStream stopped;
  EXPECT_EQ(Pack(dir, bytes, &stopped, std::nullopt, &stop).status, ZipStatus::kStopped);
  EXPECT_EQ(stop.blocks, 2);
}

}  // namespace
}  // namespace tvx
