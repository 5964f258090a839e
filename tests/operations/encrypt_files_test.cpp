#include <gtest/gtest.h>

#include "engine/classic/encrypt.h"
#include "engine/classic/entry_data.h"
#include "platform/file_system_wrapper.h"
#include "platform/path.h"
#include "support/fault_injection.h"
#include "changing_source.h"
#include "counted_opens.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using EncryptTest = OperationsTest;

constexpr CompressionMode kStore = CompressionMode::kStore;
constexpr CompressionMode kZip = CompressionMode::kZip;

TEST_F(EncryptTest, TwoSourcesGiveTheDocumentedLayoutAndNotifications) {
  std::filesystem::create_directory(dir.path() / "a");
  std::filesystem::create_directory(dir.path() / "b");
  std::string x = MakeFile("a/x.txt", "hello");
  std::string y = MakeFile("b/y.bin", "");
  std::string out = PathOf("out.code");
  ASSERT_EQ(EncryptFiles(Context(), {{x, 7}, {y, 4294967295u}}, out, kStore, kPassword), Result());

  EXPECT_EQ(Contents(out).size(), 12u + 304 + 592 + 16 + 592);
  auto c = ReadBack(out);
  EXPECT_EQ(c.marker.substr(0, 10), "7064345821");
  EXPECT_EQ(c.folderField, std::string(256 - (dir.path() / "a").string().size(), ' ') + (dir.path() / "a").string());
  EXPECT_EQ(c.headerTail, std::string(8, '\x11'));
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].kind, 0);
  EXPECT_EQ(c.entries[0].name, "x.txt");
  EXPECT_EQ(c.entries[0].path, x);
  EXPECT_EQ(c.entries[0].sourceSize, 5u);
  EXPECT_EQ(c.entries[0].dataSize, 5u);
  EXPECT_EQ(c.entries[0].storedSize, 16u);
  EXPECT_EQ(c.entries[0].timeStamp, 7u);
  EXPECT_EQ(c.entries[0].data, "hello");
  EXPECT_EQ(c.entries[1].storedSize, 0u);
  EXPECT_EQ(c.entries[1].timeStamp, 4294967295u);
  // An entry without data posts no progress of its own; the end is the caller's to report.
  EXPECT_EQ(target.log(), (std::vector<ProgressEvent>{N(kFileStarted, 0), N(kPercent, 100), N(kFileStarted, 1),
                                                     N(kPercent, 100)}));
}

// Records the calls that decide what survives a power cut: syncs, renames and folder syncs.
class DurabilityLog final : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer_size) override {
    auto file = target().CreateNew(path, error, buffer_size);
    if (!file) return file;
    // A temporary name without its random part, which differs from run to run.
    std::string name = platform::LastComponent(path);
    if (const std::size_t part = name.find(".tvx-part"); part != std::string::npos) name.resize(part + 9);
    return std::make_unique<Logged>(std::move(file), *this, name);
  }
  platform::Error Rename(const std::string& from, const std::string& to) override {
    events.push_back("rename to " + platform::LastComponent(to));
    return target().Rename(from, to);
  }
  platform::Error SyncDirectory(const std::string& folder) override {
    events.push_back("sync folder");
    return target().SyncDirectory(folder);
  }
  std::vector<std::string> events;

 private:
  class Logged final : public platform::FileWrapper {
   public:
    Logged(std::unique_ptr<platform::File> file, DurabilityLog& log, std::string name)
        : FileWrapper(std::move(file)), log_(log), name_(std::move(name)) {}
    bool Sync() override {
      log_.events.push_back("sync " + name_);
      return target().Sync();
    }

   private:
    DurabilityLog& log_;
    std::string name_;
  };
};

// A new container, replacing nothing, is on the disk before its name shows it, and the name is
// on the disk before success is reported.
TEST_F(EncryptTest, ANewContainerReachesTheDiskBeforeItIsShown) {
  DurabilityLog log(platform::RealFileSystem());
  const std::string box = PathOf("new.code");
  ASSERT_TRUE(EncryptFiles(Context(log, NoProgress()), {{MakeFile("a.txt", "alpha"), 0}}, box, kStore, kPassword).ok());
  EXPECT_EQ(log.events, (std::vector<std::string>{"sync .new.code.tvx-part", "rename to new.code", "sync folder"}));
}

TEST_F(EncryptTest, ChunksArePaddedOnlyAtTheEnd) {
  // Sizes around the chunk and around the transfer buffer, whose blocks must not pad.
  constexpr std::size_t kBuffer = TransferBuffer::kSize;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                           std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{8192 + 100},
                           kBuffer - 1, kBuffer, kBuffer + 1, 2 * kBuffer + 4096 + 7}) {
    SCOPED_TRACE(size);
    std::string bytes = PatternBytes(size, static_cast<std::uint32_t>(size));
    std::string out = Encrypt({MakeFile("f.dat", bytes)});
    auto c = ReadBack(out);
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].storedSize, (size + 15) / 16 * 16);
    EXPECT_EQ(c.entries[0].data, bytes);
  }
}

TEST_F(EncryptTest, ProgressRisesPerEntryAndEndsWithSuccess) {
  std::vector<EncryptSource> sources;
  for (int i = 0; i < 3; ++i) sources.push_back({MakeFile(std::to_string(i) + ".src", PatternBytes(3 * 4096 + 10)), 0});
  ASSERT_EQ(EncryptFiles(Context(), sources, PathOf("out.code"), kStore, kPassword), Result());

  auto log = target.log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), N(kFileStarted, 0));
  EXPECT_EQ(log.back(), N(kPercent, 100));
  std::vector<std::int64_t> files;
  std::int64_t last = -1;
  for (const auto& n : log) {
    if (n.kind == kFileStarted) {
      files.push_back(n.value);
    } else if (n.kind == kPercent) {
      EXPECT_GE(n.value, last);
      EXPECT_LE(n.value, 100);
      last = n.value;
    }
  }
  EXPECT_EQ(files, (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(EncryptTest, UnopenableSourcesAreLeftOutAndTheOthersKeepTheirRows) {
  std::filesystem::create_directory(dir.path() / "first");
  std::string missing = PathOf("first/missing.txt");
  std::string b = MakeFile("b.txt", "bbb");
  std::filesystem::create_directory(dir.path() / "sub");  // a folder is no file to pack
  std::string c = MakeFile("c.txt", "cc");
  std::filesystem::permissions(Utf8(c), std::filesystem::perms::owner_read);  // read-only packs as usual
  ASSERT_EQ(EncryptFiles(Context(), {{missing, 1}, {b, 2}, {PathOf("sub"), 3}, {c, 4}}, PathOf("out.code"), kStore,
                         kPassword),
            Result());
  EXPECT_FALSE(FileExists(missing));
  auto box = ReadBack(PathOf("out.code"));
  EXPECT_EQ(box.count, 2u);
  // The folder field comes from the first source even though it was left out.
  EXPECT_EQ(box.folderField.substr(box.folderField.find_first_not_of(' ')), (dir.path() / "first").string());
  ASSERT_EQ(box.entries.size(), 2u);
  EXPECT_EQ(box.entries[0].name, "b.txt");
  EXPECT_EQ(box.entries[0].timeStamp, 2u);
  EXPECT_EQ(box.entries[1].name, "c.txt");
  EXPECT_EQ(box.entries[1].timeStamp, 4u);
  auto codes = target.log();
  EXPECT_EQ(codes.front(), N(kFileStarted, 1));
  EXPECT_NE(std::find(codes.begin(), codes.end(), N(kFileStarted, 3)), codes.end());
}

// Into a file each source is opened once: looked at by name first, then opened when it is packed,
// so one that does not open then is left out and the header counts what was packed. A stream's
// header goes out first: there the first pass opens the sources to count them.
TEST_F(EncryptTest, EachSourceIsOpenedOnceAndOneThatDoesNotOpenWhenPackedIsLeftOut) {
  const std::string a = MakeFile("a.txt", "first");
  const std::string locked = MakeFile("locked.txt", "not to be read");
  const std::string b = MakeFile("b.bin", PatternBytes(9000));
  for (const bool toStream : {false, true}) {
    SCOPED_TRACE(toStream);
    CountedOpensFileSystem fs(platform::RealFileSystem());
    fs.refused = {locked};
    const std::string out = PathOf(toStream ? "stream.code" : "out.code");
    const std::vector<EncryptSource> sources = {{a, 1}, {locked, 2}, {b, 3}};
    if (toStream) {
      auto stream = platform::RealFileSystem().Create(out);
      ASSERT_NE(stream, nullptr);
      ASSERT_EQ(EncryptFilesToStream(Context(fs, NoProgress()), sources, *stream, "stream", kStore, kPassword), Result());
      ASSERT_TRUE(stream->Close());
    } else {
      ASSERT_EQ(EncryptFiles(Context(fs, NoProgress()), sources, out, kStore, kPassword), Result());
    }
    const int most = toStream ? 2 : 1;
    EXPECT_EQ(fs.opens[a], most);
    EXPECT_EQ(fs.opens[b], most);
    auto box = ReadBack(out);
    EXPECT_EQ(box.count, 2u);
    ASSERT_EQ(box.entries.size(), 2u);
    EXPECT_EQ(box.entries[0].data, "first");
    EXPECT_EQ(box.entries[0].timeStamp, 1u);
    EXPECT_EQ(box.entries[1].data, PatternBytes(9000));
    EXPECT_EQ(box.entries[1].timeStamp, 3u);
  }
}

TEST_F(EncryptTest, EverySourceMissingStillMakesAnEmptyContainer) {
  std::string out = PathOf("out.code");
  ASSERT_EQ(EncryptFiles(Context(), {{PathOf("nope"), 0}}, out, kStore, kPassword), Result());
  EXPECT_EQ(Contents(out).size(), 316u);
  EXPECT_EQ(ReadBack(out).count, 0u);
  EXPECT_EQ(target.log(), (std::vector<ProgressEvent>{N(kPercent, 100)}));
}

TEST_F(EncryptTest, NoSourcesIsAFailureWithoutNotifications) {
  EXPECT_EQ(EncryptFiles(Context(), {}, PathOf("out.code"), kStore, kPassword).kind(), ResultKind::kCannotRead);
  EXPECT_TRUE(target.log().empty());
  EXPECT_FALSE(FileExists(PathOf("out.code")));
}

TEST_F(EncryptTest, OutputThatCannotBeCreatedIsReported) {
  std::string out = PathOf("no-such-folder/out.code");
  EXPECT_EQ(EncryptFiles(Context(), {{MakeFile("a.txt", "a"), 0}}, out, kStore, kPassword),
            Result::Failure(ResultKind::kCannotCreate, out, platform::Error::kNotFound));
  EXPECT_TRUE(target.log().empty());
}

TEST_F(EncryptTest, ALongerFileAtTheOutputEndsUpExactlyAsLongAsTheContainer) {
  std::string out = MakeFile("out.code", std::string(100000, 'x'));
  ASSERT_EQ(EncryptFiles(Context(), {{MakeFile("a.txt", "abc"), 0}}, out, kStore, kPassword), Result());
  EXPECT_EQ(Contents(out).size(), 316u + 592 + 16);
}

TEST_F(EncryptTest, AnOutputThatIsOneOfTheSourcesIsRefusedBeforeAnythingIsWritten) {
  std::string a = MakeFile("a.txt", "precious");
  std::filesystem::create_hard_link(dir.File("a.txt"), dir.File("alias.code"));
  EXPECT_EQ(EncryptFiles(Context(), {{a, 0}}, PathOf("alias.code"), kStore, kPassword),
            Result::Failure(ResultKind::kOutputIsInput, PathOf("alias.code")));
  EXPECT_EQ(Contents(a), "precious");
  EXPECT_TRUE(target.log().empty());
}

TEST_F(EncryptTest, CancelRemovesTheOutputAndEndsWithCancelled) {
  std::string out = PathOf("out.code");
  CancelAtFirstEvent();
  EXPECT_EQ(EncryptFiles(Context(), {{MakeFile("big.bin", PatternBytes(5 * 4096)), 0}}, out, kStore, kPassword),
            Result::Failure(ResultKind::kCancelled));
  EXPECT_EQ(cancel.load(), 0);
  EXPECT_FALSE(FileExists(out));
  // Noticed after the first chunk.
  EXPECT_EQ(target.log(), (std::vector<ProgressEvent>{N(kFileStarted, 0), N(kPercent, 20)}));
}

TEST_F(EncryptTest, CancelWhileCompressingAlsoRemovesTheArchive) {
  std::string out = PathOf("out.code");
  CancelAtFirstEvent();
  EXPECT_EQ(EncryptFiles(Context(), {{MakeFile("big.txt", PatternBytes(5 * 4096)), 0}}, out, kZip, kPassword).kind(),
            ResultKind::kCancelled);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"big.txt"});
}

TEST_F(EncryptTest, CompressionStagesAllButAlreadyCompressedTypes) {
  std::string text = MakeFile("notes.txt", PatternBytes(5000));
  std::string photo = MakeFile("photo.JPG", PatternBytes(300));
  std::string out = Encrypt({text, photo}, kZip);
  auto c = ReadBack(out);
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].kind, 1);
  EXPECT_EQ(c.entries[0].sourceSize, 5000u);
  EXPECT_NE(c.entries[0].dataSize, 5000u);
  EXPECT_EQ(c.entries[0].name, "notes.txt");
  EXPECT_EQ(c.entries[1].kind, 0);
  EXPECT_EQ(c.entries[1].data, Contents(photo));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3u) << "a temporary archive was left behind";
}

// Every write to the output and its final close are checked: the failure walks over each of them.
TEST_F(EncryptTest, AFailedWriteOrCloseFailsTheOperation) {
  // a.bin's data fill the transfer buffer once and then part of it: two writes.
  const std::vector<EncryptSource> sources = {
      {MakeFile("a.bin", PatternBytes(TransferBuffer::kSize + 3 * 4096)), 0}, {MakeFile("b.txt", "b"), 0}};
  const std::string out = PathOf("out.code");
  FaultInjectingFileSystem fs(platform::RealFileSystem());
  ASSERT_EQ(EncryptFiles(Context(fs, NoProgress()), sources, out, kStore, kPassword), Result());
  const std::int64_t writes = fs.Count(FileOp::kWrite);
  ASSERT_GE(writes, 7);  // marker, header, two records, three blocks of data
  std::vector<std::pair<FileOp, std::int64_t>> faults;
  for (std::int64_t n = 1; n <= writes; ++n) faults.emplace_back(FileOp::kWrite, n);
  faults.emplace_back(FileOp::kClose, fs.Count(FileOp::kClose));  // the output's, last
  for (const auto& [kind, n] : faults) {
    SCOPED_TRACE(::testing::Message() << (kind == FileOp::kWrite ? "write " : "close ") << n);
    // The disk fills up: the result names the output and says so.
    fs.FailNth(kind, n, platform::Error::kNoSpace);
    EXPECT_EQ(EncryptFiles(Context(fs, NoProgress()), sources, out, kStore, kPassword),
              Result::Failure(ResultKind::kCannotWrite, out, platform::Error::kNoSpace));
    EXPECT_TRUE(fs.Fired());
  }
}

TEST_F(EncryptTest, ASourceThatGrowsWhileReadIsPackedAsMeasured) {
  std::string bytes = PatternBytes(4096 + 20);
  std::string growing = MakeFile("growing.log", bytes);
  std::string next = MakeFile("next.txt", "next");
  std::string out = PathOf("out.code");
  {
    ChangingSourceFileSystem fs("growing.log");
    fs.growBy = 10000;
    ASSERT_EQ(EncryptFiles(Context(fs, target), {{growing, 0}, {next, 0}}, out, kStore, kPassword), Result());
  }
  auto c = ReadBack(out);
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].dataSize, bytes.size());
  EXPECT_EQ(c.entries[0].data, bytes);
  EXPECT_EQ(c.entries[1].data, "next");
  for (const auto& n : target.log()) {
    if (n.kind == kPercent) {
      EXPECT_LE(n.value, 100);
    }
  }
}

TEST_F(EncryptTest, ASourceThatEndsEarlyFailsTheOperation) {
  std::string shrinking = MakeFile("shrinking.log", PatternBytes(5000));
  ChangingSourceFileSystem fs("shrinking.log");
  fs.reportedSize = 9000;
  EXPECT_EQ(EncryptFiles(Context(fs, target), {{shrinking, 0}}, PathOf("out.code"), kStore, kPassword),
            Result::Failure(ResultKind::kSourceChanged, shrinking));
}

TEST_F(EncryptTest, ASourceTooLargeForTheRecordIsRefusedBeforeAnythingIsWritten) {
  std::string huge = MakeFile("huge.img", "tiny really");
  ChangingSourceFileSystem fs("huge.img");
  fs.reportedSize = 10'000'000'000'000'000;
  std::string out = PathOf("out.code");
  EXPECT_EQ(EncryptFiles(Context(fs, target), {{huge, 0}}, out, kStore, kPassword),
            Result::Failure(ResultKind::kTooLarge, huge));
  EXPECT_TRUE(target.log().empty());
  EXPECT_FALSE(FileExists(out));
}

TEST_F(EncryptTest, LongNamesAndPathsAreShortenedToTheirFields) {
  // "ä" takes 4 bytes in GB18030 but 2 in UTF-8, so the file system accepts the name while the
  // name field cannot hold it.
  std::string stem;
  for (int i = 0; i < 100; ++i) stem += "ä";
  std::string deep(61, 'x');
  deep[0] = 'd';
  std::filesystem::create_directories(dir.path() / deep / deep / deep / deep);
  std::string relative = deep + "/" + deep + "/" + deep + "/" + deep + "/" + stem + ".txt";
  std::string path = MakeFile(relative, "content");
  ASSERT_GT(path.size(), 256u);
  std::string out = Encrypt({path});
  auto c = ReadBack(out);
  ASSERT_EQ(c.entries.size(), 1u);
  const auto& e = c.entries[0];
  EXPECT_EQ(e.name.size(), 256u);
  EXPECT_EQ(Utf8(e.name), stem.substr(0, 63 * 2) + ".txt");  // 63 whole characters and the extension
  // The tail starts at a character boundary, so the field may stay a few bytes short of full.
  EXPECT_GE(e.path.size(), 253u);
  EXPECT_LE(e.path.size(), 256u);
  EXPECT_EQ(e.path.substr(0, 3), "...");
  EXPECT_TRUE(path.ends_with(e.path.substr(3)));
  std::string folderField = c.folderField;
  EXPECT_EQ(folderField.substr(0, 3), "...");
  EXPECT_EQ(e.data, "content");
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

TEST_F(EncryptTest, AFailedEncryptionLeavesTheContainerItWouldReplace) {
  const std::string out = Encrypt({MakeFile("old.txt", "the old container's file")});
  std::filesystem::permissions(Utf8(out), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string before = Contents(out);
  const std::vector<EncryptSource> sources = {{MakeFile("new.bin", PatternBytes(3 * 4096)), 0}};
  FaultInjectingFileSystem fs(platform::RealFileSystem());
  for (std::int64_t n : {1, 3, 4}) {  // the marker, the record, the data
    SCOPED_TRACE(n);
    fs.FailNth(FileOp::kWrite, n, platform::Error::kNoSpace);
    EXPECT_EQ(EncryptFiles(Context(fs, NoProgress()), sources, out, kStore, kPassword).kind(), ResultKind::kCannotWrite);
    EXPECT_EQ(Contents(out), before);
  }
  CancelAtFirstEvent();
  EXPECT_EQ(EncryptFiles(Context(), sources, out, kStore, kPassword).kind(), ResultKind::kCancelled);
  EXPECT_EQ(Contents(out), before);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"box.code", "new.bin", "old.txt"})) << "a temporary file was left";

  // A whole new container takes its place and keeps its permissions.
  ASSERT_EQ(EncryptFiles(Context(), sources, out, kStore, kPassword), Result());
  EXPECT_EQ(ReadBack(out).entries.at(0).name, "new.bin");
#ifdef _WIN32
  EXPECT_EQ(platform::RealFileSystem().Stat(out)->permissions, 0666u);  // not read-only, as before
#else
  EXPECT_EQ(platform::RealFileSystem().Stat(out)->permissions, 0600u);
#endif
}

// The classic key holds the password's GB18030 bytes, however the password came in: typed as
// UTF-8 (the command line, the dialog), the container is the one its GB18030 bytes give, as the
// independent reader sees it, and only the first 16 of those bytes count.
TEST_F(EncryptTest, APasswordTypedAsUtf8KeysTheContainerWithItsGb18030Bytes) {
  const std::string gb18030 = "\xC3\xDC\xC2\xEB\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF";  // 密码一二三四五六七
  const std::optional<Password> typed = Password::FromUtf8("密码一二三四五六七");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->narrow(), gb18030);
  const std::string out = PathOf("out.code");
  ASSERT_EQ(EncryptFiles(Context(), {{MakeFile("x.txt", "hello"), 7}}, out, kStore, *typed), Result());

  EXPECT_EQ(ReadBack(out, gb18030).entries.at(0).data, "hello");
  EXPECT_EQ(ReadBack(out, gb18030.substr(0, 16) + "other").entries.at(0).data, "hello");
  std::string why;
  EXPECT_FALSE(reference::Read(Contents(out), *typed->utf8(), &why).has_value());
}

}  // namespace
}  // namespace tvx::testing
