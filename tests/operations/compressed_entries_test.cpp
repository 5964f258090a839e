// Compressed entries written straight into the container and read back out of it: the same
// bytes as the earlier writer made through archive files, no file but the container, order kept
// while files are packed on several threads, cancel and progress inside packing, and entries whose
// archives disagree with their records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>

#include "engine/cipher/aes.h"
#include "engine/container_operations.h"
#include "platform/path.h"
#include "platform/file_system_wrapper.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using enum ResultKind;

#ifndef _WIN32
// Runs a shell command; true when it exits 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
#endif

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets (or with nullptr removes) the variable TZ.
void SetTimeZone(const char* value) {
#ifdef _WIN32
  _putenv_s("TZ", value ? value : "");
#else
  if (value) {
    setenv("TZ", value, 1);
  } else {
    unsetenv("TZ");
  }
#endif
  tzset();
}

// Local time as UTC for the length of a test: the archives store their items' dates in local time.
class UtcClock {
 public:
  UtcClock() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    SetTimeZone("UTC");
  }
  ~UtcClock() { SetTimeZone(saved_ ? saved_->c_str() : nullptr); }

 private:
  std::optional<std::string> saved_;
};

// The sources of the container in data/staged_entries.code, which the version that staged each
// archive as a file of its own wrote (time stamps 1000 to 1002, file times 2020-02-29 13:14:16 UTC).
std::vector<std::pair<std::string, std::string>> EarlierSources() {
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) text += "line " + std::to_string(i) + " of the old entry\n";
  text.resize(100000);
  return {{"text.src", text}, {"empty.src", ""}, {"noise.src", PatternBytes(70000, 5)}};
}
constexpr std::int64_t kEarlierFileTime = 1582982056;

using CompressedEntriesTest = OperationsTest;

// The bytes of a one-item archive in front of its item's data and behind them.
constexpr std::size_t kItemFrame = 30 + 7 + 46 + 7 + 22;

TEST_F(CompressedEntriesTest, EntriesAreByteForByteThoseTheArchiveFilesGaveOrStoredWhereDeflatingDoesNotPay) {
  UtcClock utc;
  std::vector<std::string> paths;
  for (const auto& [name, bytes] : EarlierSources()) {
    paths.push_back(MakeFile(name, bytes));
    ASSERT_EQ(platform::RealFileSystem().SetTimes(paths.back(), kEarlierFileTime), platform::Error::kOk);
  }
  const std::string box = Encrypt(paths, CompressionMode::kZip);
  const std::string earlierBytes = ReadFile(std::string(TVX_TEST_DATA) + "/staged_entries.code");
  std::string why;
  const auto earlier = reference::Read(earlierBytes, kPassword, &why);
  ASSERT_TRUE(earlier) << why;
  const reference::Container now = ReadBack(box);
  const auto sources = EarlierSources();
  ASSERT_EQ(now.entries.size(), earlier->entries.size());
  for (std::size_t i = 0; i < now.entries.size(); ++i) {
    SCOPED_TRACE(i);
    const reference::Entry& a = now.entries[i];
    const reference::Entry& b = earlier->entries[i];
    EXPECT_EQ(std::tie(a.kind, a.sourceSize, a.timeStamp, a.name), std::tie(b.kind, b.sourceSize, b.timeStamp, b.name));
    const std::string& source = sources[i].second;
    if (i == 0) {
      // The text deflates: the same archive as ever.
      EXPECT_EQ(std::tie(a.dataSize, a.storedSize), std::tie(b.dataSize, b.storedSize));
      EXPECT_TRUE(a.data == b.data) << "the archive differs";
    } else {
      // The empty file and the noise, which the earlier writer deflated into more bytes than they
      // hold, are stored items now (method 0), their bytes as they are behind the local header.
      ASSERT_EQ(a.dataSize, source.size() + kItemFrame);
      EXPECT_LT(a.dataSize, b.dataSize);
      EXPECT_EQ(a.data[8], '\0');
      EXPECT_TRUE(a.data.substr(37, source.size()) == source);
      // Besides the method, the local header says what the earlier one said.
      EXPECT_EQ(a.data.substr(0, 8), b.data.substr(0, 8));
      EXPECT_EQ(a.data.substr(10, 4), b.data.substr(10, 4));
    }
  }

  // And the earlier container restores exactly, with the files' times.
  std::filesystem::create_directory(dir.path() / "out");
  const std::string copy = MakeFile("earlier.code", earlierBytes);
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(), copy, PathOf("out"), kPassword, {}, &report), Result());
  for (const auto& [name, bytes] : EarlierSources()) {
    EXPECT_EQ(Contents(PathOf("out/" + name)), bytes) << name;
    EXPECT_EQ(platform::RealFileSystem().Stat(PathOf("out/" + name))->modification_time, kEarlierFileTime);
  }
}

TEST_F(CompressedEntriesTest, ArchivesThatUnzipExtractsDeflatedOnEveryCoreOrStoredAndNoLargerThanTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the standard zip tools are programs of the build machine, not of Windows";
#else
  // Files up to 8 MiB are packed ahead by workers, larger ones stream through a pool of their own.
  std::string text;
  for (std::int64_t i = 0; text.size() < (12u << 20); ++i) text += "record " + std::to_string(i * 7919 % 100003) + "\n";
  const struct {
    const char* what;
    std::string bytes;
    bool stored;
  } cases[] = {
      {"noise packed ahead", PatternBytes(3 << 20, 2), true},
      {"noise streamed", PatternBytes(10 << 20, 3), true},
      {"text streamed", text, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string box = Encrypt({MakeFile("data.txt", c.bytes)}, CompressionMode::kZip);
    const reference::Container read = ReadBack(box);
    ASSERT_EQ(read.entries.size(), 1u);
    const reference::Entry& entry = read.entries[0];
    EXPECT_EQ(entry.kind, 1);
    if (c.stored) {
      EXPECT_EQ(entry.dataSize, c.bytes.size() + kItemFrame);
    } else {
      EXPECT_LT(entry.dataSize, c.bytes.size() / 3);
    }
    // The entry's data, the classic layer taken off by the independent reader, are a ZIP archive.
    WriteFile(dir.File("entry.zip"), entry.data);
    EXPECT_EQ(std::system(("unzip -tq " + dir.File("entry.zip") + " >/dev/null").c_str()), 0);
    EXPECT_TRUE(Shell("unzip -p " + dir.File("entry.zip") + " TVXFile > " + dir.File("unzipped")));
    EXPECT_TRUE(ReadFile(dir.File("unzipped")) == c.bytes);
  }
#endif
}

// Refuses to create any file outside one folder, as a read-only folder would, and notes what is
// created and where.
class OneWritableFolder final : public platform::FileSystemWrapper {
 public:
  explicit OneWritableFolder(std::string folder)
      : FileSystemWrapper(platform::RealFileSystem()), folder_(platform::JoinPath(folder, "")) {}
  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error, std::size_t buffer) override {
    if (!Allowed(path, error)) return nullptr;
    return target().Create(path, error, buffer);
  }
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer) override {
    if (!Allowed(path, error)) return nullptr;
    return target().CreateNew(path, error, buffer);
  }
  std::vector<std::string> created;

 private:
  bool Allowed(const std::string& path, platform::Error* error) {
    std::lock_guard lock(mutex_);
    created.push_back(path);
    if (path.starts_with(folder_)) return true;
    if (error) *error = platform::Error::kReadOnly;
    return false;
  }
  std::string folder_;
  std::mutex mutex_;
};

TEST_F(CompressedEntriesTest, NothingButTheContainerIsCreatedSoReadOnlySourceFoldersWork) {
  std::filesystem::create_directory(dir.path() / "ro");
  std::filesystem::create_directory(dir.path() / "out");
  const std::vector<EncryptSource> sources = {{MakeFile("ro/a.txt", std::string(50000, 'a')), 1},
                                              {MakeFile("ro/b.txt", PatternBytes(3000)), 2}};
  OneWritableFolder fs(PathOf("out"));
  ASSERT_EQ(EncryptFiles(Context(fs, NoProgress()), sources, PathOf("out/box.code"), CompressionMode::kZip, kPassword),
            Result());
  // One file only: the container's, under its temporary name (with its random part).
  ASSERT_EQ(fs.created.size(), 1u);
  EXPECT_TRUE(fs.created[0].starts_with(PathOf("out/.box.code.tvx-part"))) << fs.created[0];
  EXPECT_EQ(FilesIn(dir.path() / "ro"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(FilesIn(dir.path() / "out"), std::vector<std::string>{"box.code"});
  const reference::Container c = ReadBack(PathOf("out/box.code"));
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].sourceSize, 50000u);
  EXPECT_LT(c.entries[0].dataSize, 1000u);
}

TEST_F(CompressedEntriesTest, ManyFilesOfAllSizesKeepTheirOrderAndTheSameBytesOnEveryRun) {
  // Small ones packed ahead, a large one streamed between them, stored types and an empty file.
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  for (int i = 0; i < 40; ++i) {
    std::string bytes = i == 17 ? std::string(9 << 20, 'L') + PatternBytes(5000, 17)
                                : std::string(static_cast<std::size_t>(i) * 997, static_cast<char>('a' + i % 26)) +
                                      PatternBytes(static_cast<std::size_t>(i) * 301, static_cast<std::uint32_t>(i));
    const std::string name = "f" + std::to_string(i) + (i % 9 == 4 ? ".jpg" : ".txt");
    paths.push_back(MakeFile(name, bytes));
    contents.push_back(std::move(bytes));
  }
  const std::string first = Encrypt(paths, CompressionMode::kZip, "first.code");
  const std::string second = Encrypt(paths, CompressionMode::kZip, "second.code");
  EXPECT_TRUE(Contents(first) == Contents(second)) << "two runs wrote different containers";

  const reference::Container c = ReadBack(first);
  ASSERT_EQ(c.entries.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(c.entries[i].path, paths[i]);
    EXPECT_EQ(c.entries[i].kind, i % 9 == 4 ? 0 : 1) << i;
  }
  std::filesystem::create_directory(dir.path() / "out");
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(), first, PathOf("out"), kPassword, {}, &report), Result());
  ASSERT_EQ(report.written, 40);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_TRUE(Contents(PathOf("out/" + platform::LastComponent(paths[i]))) == contents[i]) << i;
  }
}

// Asks for a cancel at the `at`th read of a file named `name`, and counts the reads of it after.
class CancelAtRead final : public platform::FileSystemWrapper {
 public:
  CancelAtRead(std::string name, int at, std::atomic<unsigned char>& cancel)
      : FileSystemWrapper(platform::RealFileSystem()), name_(std::move(name)), at_(at), cancel_(cancel) {}
  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    auto file = target().OpenForRead(path, error, buffer);
    if (!file || !path.ends_with(name_)) return file;
    return std::make_unique<Counted>(std::move(file), *this);
  }
  std::atomic<int> reads{0};
  std::atomic<int> readsAfterCancel{0};

 private:
  class Counted final : public platform::FileWrapper {
   public:
    Counted(std::unique_ptr<platform::File> file, CancelAtRead& owner) : FileWrapper(std::move(file)), owner_(owner) {}
    std::int64_t Read(void* buffer, std::size_t size) override {
      const int n = ++owner_.reads;
      if (n > owner_.at_) ++owner_.readsAfterCancel;
      if (n == owner_.at_) owner_.cancel_.store(1);
      return target().Read(buffer, size);
    }

   private:
    CancelAtRead& owner_;
  };
  std::string name_;
  int at_;
  std::atomic<unsigned char>& cancel_;
};

TEST_F(CompressedEntriesTest, ACancelStopsPackingWithinABlockAndLeavesNothing) {
  // A large file streams on the calling thread; a small one is packed ahead by a worker.
  const struct {
    const char* name;
    std::size_t size;
  } cases[] = {{"large.txt", std::size_t{24} << 20}, {"small.txt", std::size_t{4} << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = MakeFile(c.name, PatternBytes(c.size));
    CancelAtRead fs(c.name, 3, cancel);
    cancel = 0;
    EXPECT_EQ(EncryptFiles(Context(fs, target), {{source, 0}}, PathOf("box.code"), CompressionMode::kZip, kPassword),
              Result::Failure(kCancelled));
    // The file is read in 64 KiB blocks: hundreds of them were left unread.
    EXPECT_LE(fs.readsAfterCancel.load(), 2);
    EXPECT_EQ(cancel.load(), 0);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{c.name});
    std::filesystem::remove(Utf8(source));
  }
}

TEST_F(CompressedEntriesTest, ProgressAdvancesWhileALargeFileIsPacked) {
  const std::string source = MakeFile("large.txt", std::string(std::size_t{20} << 20, 'x'));
  ASSERT_EQ(EncryptFiles(Context(), {{source, 0}}, PathOf("box.code"), CompressionMode::kZip, kPassword), Result());
  const std::vector<ProgressEvent>& log = target.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), N(kFileStarted, 0));
  std::vector<std::int64_t> steps;
  for (const ProgressEvent& n : log) {
    if (n.kind == kPercent) steps.push_back(n.value);
  }
  // Every percent on the way, in order, while the file is packed.
  EXPECT_GT(steps.size(), 50u);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(steps.back(), 100);
}

#ifndef _WIN32
// Archives made by the standard zip tool, stored as a compressed entry whose record may lie.
reference::Entry Zipped(const std::string& archive, std::uint64_t claimedSourceSize) {
  reference::Entry e;
  e.kind = 1;
  e.name = "bomb.txt";
  e.sourceSize = claimedSourceSize;
  e.dataSize = archive.size();
  e.storedSize = PaddedToBlocks(archive.size());
  e.data = archive;
  return e;
}
#endif

TEST_F(CompressedEntriesTest, AnEntryWhoseArchiveDisagreesWithItsRecordIsNotRestored) {
#ifdef _WIN32
  GTEST_SKIP() << "the standard zip tools are programs of the build machine, not of Windows";
#else
  // 64 MiB of zeros deflate to some 64 KB: a bomb once its record claims 10 bytes.
  const std::string d = dir.path().string();
  ASSERT_TRUE(Shell("head -c 67108864 /dev/zero > " + d + "/zeros && cd " + d + " && zip -q zeros.zip zeros"));
  const std::string archive = Contents(PathOf("zeros.zip"));
  std::string otherChecksum = archive;  // the checksum of both headers changed
  const std::size_t central = archive.find("PK\x01\x02");
  for (std::size_t at : {std::size_t{14}, central + 16}) otherChecksum[at] = static_cast<char>(otherChecksum[at] ^ 1);
  const struct {
    const char* what;
    reference::Entry entry;
  } cases[] = {
      {"a record of 10 bytes", Zipped(archive, 10)},
      {"a record of one byte less", Zipped(archive, (64 << 20) - 1)},
      {"a record of one byte more", Zipped(archive, (64 << 20) + 1)},
      {"another checksum", Zipped(otherChecksum, 64 << 20)},
  };
  std::filesystem::create_directory(dir.path() / "out");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string box = MakeFile("bomb.code", reference::Write(kPassword, {c.entry}));
    WriteFile(dir.File("out/bomb.txt"), "kept");
    DecryptReport report;
    ASSERT_EQ(DecryptContainer(Context(), box, PathOf("out"), kPassword, {}, &report), Result());
    EXPECT_EQ(report.written, 0);
    ASSERT_EQ(report.notWritten.size(), 1u);
    EXPECT_EQ(report.notWritten[0].why, Result::Failure(kDamaged, PathOf("out/bomb.txt")));
    EXPECT_EQ(Contents(PathOf("out/bomb.txt")), "kept");
    EXPECT_EQ(FilesIn(dir.path() / "out"), std::vector<std::string>{"bomb.txt"});
  }
  // The honest record restores.
  const std::string box = MakeFile("bomb.code", reference::Write(kPassword, {Zipped(archive, 64 << 20)}));
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(), box, PathOf("out"), kPassword, {}, &report), Result());
  EXPECT_EQ(report.written, 1);
  EXPECT_EQ(std::filesystem::file_size(dir.File("out/bomb.txt")), 64u << 20);
#endif
}

}  // namespace
}  // namespace tvx::testing
