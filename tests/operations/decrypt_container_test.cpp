/*
 * Tests decrypting a container into a folder with DecryptContainer: what is written, what is
 * skipped and why, and what a failure, cancel or injected fault leaves behind. The DecryptTest
 * fixture gives each test an empty out folder, resets the shared report before every call, and
 * Wrote checks the result together with the written count. Many containers are built byte by byte
 * with reference::Write from Plain entries, so a record can carry any name, size or count. Others
 * go through the fixture's Encrypt in stored or zipped mode. Wrapping file systems passed in
 * through the context make a chosen write, close or read fail, or record what the decryption does.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "engine/cipher/aes.h"
#include "platform/file_system_wrapper.h"
#include "engine/container_operations.h"
#include "engine/classic/entry_data.h"
#include "support/fault_injection.h"
#include "support/temporary_names.h"
#include "changing_source.h"
#include "permissions_at_first_write.h"
#include "operations_fixture.h"
#include "platform/path.h"

namespace tvx::testing {
namespace {

class DecryptTest : public OperationsTest {
 protected:
  // Each test gets its own out folder under the fixture's directory, and OutFiles reads it back.
  DecryptTest() { std::filesystem::create_directory(dir.path() / "out"); }
  std::string OutDir() const { return PathOf("out"); }
  std::string OutFile(const std::string& utf8Name) const { return PathOf("out/" + utf8Name); }
  // The names are sorted, so comparisons do not depend on the order the directory yields.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
      names.push_back(Utf8String(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // This overload uses the default context, whose progress the tests read back from target.log().
  Result Decrypt(const std::string& box, const std::vector<std::int32_t>& selection = {},
                 const std::string& password = kPassword) {
    return Decrypt(Context(), box, selection, password);
  }
  Result Decrypt(const OperationContext& context, const std::string& box,
                 const std::vector<std::int32_t>& selection = {}, const std::string& password = kPassword) {
    // written is set to -1 so that a call which never fills the report cannot pass Wrote(..., 0).
    report = DecryptReport();
    report.written = -1;
    return DecryptContainer(context, box, OutDir(), password, selection, &report);
  }
  // Success with `count` entries written.
  ::testing::AssertionResult Wrote(const Result& result, std::int32_t count) const {
    // On failure the whole Result is printed, including its kind, path and reason.
    if (!result.ok()) return ::testing::AssertionFailure() << "failed: " << ::testing::PrintToString(result);
    if (report.written != count) {
      return ::testing::AssertionFailure() << "wrote " << report.written << ", not " << count;
    }
    return ::testing::AssertionSuccess();
  }

  DecryptReport report;
};

using enum ResultKind;

// The path a container written on Windows records.
constexpr char kWindowsPath[] = "C:\\Users\\u\\file";

// Builds a reference entry whose source and data sizes are both the data length and whose stored
// size is that length padded to blocks. The path is empty unless given.
reference::Entry Plain(std::string name, std::string data, std::string path = "") {
  reference::Entry e;
  e.name = std::move(name);
  e.path = std::move(path);
  e.sourceSize = e.dataSize = data.size();
  e.storedSize = PaddedToBlocks(data.size());
  e.data = std::move(data);
  return e;
}

// The sizes include an empty file, small ones, and sizes on, just under and just over 4096 and
// three times it. Each is round-tripped both stored and zipped.
TEST_F(DecryptTest, RoundTripsEverySizeThatMatters) {
  for (CompressionMode mode : {CompressionMode::kStore, CompressionMode::kZip}) {
    std::vector<std::string> sources;
    std::vector<std::string> contents;
    std::size_t i = 0;
    for (std::size_t size : {0u, 1u, 5u, 16u, 4095u, 4096u, 4097u, 3u * 4096u}) {
      contents.push_back(PatternBytes(size, static_cast<std::uint32_t>(size + 1)));
      // Non-ASCII names check that a name survives the trip unchanged.
      sources.push_back(MakeFile("文件" + std::to_string(i++) + ".txt", contents.back()));
    }
    sources.push_back(MakeFile("picture.jpg", PatternBytes(777)));
    contents.push_back(PatternBytes(777));
    std::string box = Encrypt(sources, mode);
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_TRUE(Wrote(Decrypt(box), static_cast<std::int32_t>(sources.size())));
    for (std::size_t k = 0; k < sources.size(); ++k) {
      // Each file is looked for under its source's last path component.
      std::string restored = PathOf("out/" + Utf8(platform::LastComponent(sources[k])));
      EXPECT_EQ(Contents(restored), contents[k]) << Utf8(restored);
    }
    EXPECT_EQ(OutFiles().size(), sources.size()) << "a temporary archive was left behind";
    // The last progress event of a full decryption is 100 percent.
    EXPECT_EQ(target.log().back(), N(kPercent, 100));
    // The out folder is emptied before the next mode, so the count check stays exact.
    std::filesystem::remove_all(dir.path() / "out");
    std::filesystem::create_directory(dir.path() / "out");
  }
}

TEST_F(DecryptTest, ASelectionWritesOnlyItsEntriesInContainerOrder) {
  // Each file is 5000 bytes, so the stored data of each entry is 5008.
  std::string box = Encrypt({MakeFile("a.txt", PatternBytes(5000, 1)), MakeFile("b.txt", PatternBytes(5000, 2)),
                             MakeFile("c.txt", PatternBytes(5000, 3))});
  // Twice-listed and missing positions change nothing.
  EXPECT_TRUE(Wrote(Decrypt(box, {2, 0, 2, 7, -1}), 2));
  // Positions 7 and -1 do not exist and the repeated 2 counts once, so a.txt and c.txt are
  // written, in container order.
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.txt", "c.txt"}));
  // The percentages are truncated and the skipped b.txt counts as done. 4688 / 16800 gives 27,
  // a.txt whole (5600) gives 33, b.txt passed over (11200) gives 66, and c.txt's first chunk
  // (15888) gives 94.
  EXPECT_EQ(Contents(OutFile("c.txt")), PatternBytes(5000, 3));
  // Total = 3 * (592 + 5008); the first chunk of a.txt is 4096 + 592 bytes of it.
  EXPECT_EQ(target.log(), (std::vector<ProgressEvent>{T(kWriting, OutFile("a.txt")), N(kPercent, 27),
                                                     N(kPercent, 33), N(kPercent, 66), T(kWriting, OutFile("c.txt")),
                                                     N(kPercent, 94), N(kPercent, 100), N(kPercent, 100)}));
}

TEST_F(DecryptTest, TheOutputFolderMayEndWithASeparatorOrNot) {
  std::string box = Encrypt({MakeFile("a.txt", "a")});
  // Both spellings of the folder lead to the same output path, as the two matching writing events
  // show.
  EXPECT_TRUE(DecryptContainer(Context(), box, OutDir() + platform::kSeparator, kPassword, {}, nullptr).ok());
  EXPECT_TRUE(DecryptContainer(Context(), box, OutDir(), kPassword, {}, nullptr).ok());
  auto log = target.log();
  EXPECT_EQ(log[0], T(kWriting, OutFile("a.txt")));
  EXPECT_EQ(std::count(log.begin(), log.end(), T(kWriting, OutFile("a.txt"))), 2);
}

TEST_F(DecryptTest, ALongerExistingFileIsReplacedByExactlyTheEntry) {
  std::string box = Encrypt({MakeFile("a.txt", "short")});
  // The file left behind is 10000 bytes, so a write that did not truncate would leave a tail after
  // "short".
  WriteFile(Utf8(OutFile("a.txt")), std::string(10000, 'L'));
  EXPECT_TRUE(Wrote(Decrypt(box), 1));
  EXPECT_EQ(Contents(OutFile("a.txt")), "short");
}

TEST_F(DecryptTest, FailuresWriteNoFile) {
  // Five bytes at offset 5 of a good container are overwritten, giving a header that is reported
  // as the legacy format.
  std::string good = reference::Write(kPassword, {Plain("a.txt", "aaaa")});
  std::string legacy = good;
  legacy.replace(5, 5, "84352");
  reference::WriteOptions liar;
  // The largest 32-bit count, far more entries than the file can hold.
  liar.count = 2147483647;
  struct Case {
    const char* what;
    std::string bytes;
    std::string password;
    ResultKind result;
  };
  for (const Case& c : {Case{"wrong password", good, "wrong", kWrongPassword},
                        Case{"not a container", std::string(400, 'z'), kPassword, kNotContainer},
                        Case{"legacy format", legacy, kPassword, kLegacyFormat},
                        Case{"too short", "70643", kPassword, kNotContainer},
                        Case{"count larger than the file", reference::Write(kPassword, {Plain("a.txt", "a")}, liar),
                             kPassword, kDamaged}}) {
    SCOPED_TRACE(c.what);
    // Each failure names the container and leaves the out folder empty.
    EXPECT_EQ(Decrypt(MakeFile("case.code", c.bytes), {}, c.password), Result::Failure(c.result, PathOf("case.code")));
    EXPECT_TRUE(OutFiles().empty());
  }
  // The missing container is reported with the file system's not-found reason.
  EXPECT_EQ(Decrypt(PathOf("missing.code")),
            Result::Failure(kCannotRead, PathOf("missing.code"), platform::Error::kNotFound));
  // The log is never cleared between calls, so none of the failing calls emitted a progress event.
  EXPECT_TRUE(target.log().empty());
}

TEST_F(DecryptTest, DataCutOffFailsInsteadOfWritingAShortFile) {
  reference::WriteOptions cut;
  cut.dataBytesWritten = 4096 + 32;  // of 8192 stored bytes
  std::string box =
      MakeFile("cut.code", reference::Write(kPassword, {Plain("whole.txt", "ok"), Plain("cut.bin", PatternBytes(8192))}, cut));
  // whole.txt comes before the cut entry and stays, and the half-read cut.bin leaves no file.
  EXPECT_EQ(Decrypt(box), Result::Failure(kDamaged, box));
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"whole.txt"});
  // Not selected, the cut entry is never read.
  EXPECT_TRUE(Wrote(Decrypt(box, {0}), 1));
}

// A stored entry's data is the file itself, so its record's two sizes are one number: a record
// that claims otherwise is damaged, never restored at either size.
TEST_F(DecryptTest, AStoredEntryWhoseSourceSizeIsNotItsDataSizeIsDamaged) {
  // The real data is four bytes; 3, 5 and 0 claim fewer, more and none.
  for (std::uint64_t claimed : {3u, 5u, 0u}) {
    SCOPED_TRACE(claimed);
    reference::Entry liar = Plain("liar.txt", "four");
    liar.sourceSize = claimed;
    const std::string box = MakeFile("liar.code", reference::Write(kPassword, {Plain("first.txt", "1"), liar}));
    EXPECT_EQ(Decrypt(box), Result::Failure(kDamaged, box));
    EXPECT_EQ(OutFiles(), std::vector<std::string>{"first.txt"});
    // first.txt is removed so the next claimed size's OutFiles check starts from an empty folder.
    std::filesystem::remove(dir.path() / "out" / "first.txt");
  }
}

TEST_F(DecryptTest, AShortReadInsideTheDataFails) {
  std::string box = Encrypt({MakeFile("a.bin", PatternBytes(3 * 4096))});
  // reportedSize is set to the full length, then the file on disk is cut 100 bytes short. Reads
  // inside the data therefore run out before the reported size says they should.
  ChangingSourceFileSystem fs("box.code");
  // The file claims to be longer than it is, as when it shrinks while being read.
  fs.reportedSize = static_cast<std::int64_t>(Contents(box).size());
  std::string bytes = Contents(box);
  WriteFile(Utf8(box), bytes.substr(0, bytes.size() - 100));
  EXPECT_EQ(Decrypt(Context(fs, target), box), Result::Failure(kDamaged, box));
}

// Every write of a restored file, a zipped entry's included, and every close of one is checked:
// that entry is not written, it is named with the reason, and the other entry is still restored.
TEST_F(DecryptTest, AFailedWriteOrCloseOfAnOutputPassesOverThatEntryOnly) {
  // The same two files, zipped and stored, so write faults are tried on the zip path and close
  // faults on the plain one.
  std::string zipped = Encrypt({MakeFile("a.bin", PatternBytes(3 * 4096)), MakeFile("b.jpg", PatternBytes(5000))},
                               CompressionMode::kZip);
  std::string plain = Encrypt({MakeFile("a.bin", PatternBytes(3 * 4096)), MakeFile("b.jpg", PatternBytes(5000))},
                              CompressionMode::kStore, "plain.code");
  FaultInjectingFileSystem fs(platform::RealFileSystem());
  // A clean run counts the writes a zipped decryption makes; each of them is then failed in turn.
  ASSERT_TRUE(Wrote(Decrypt(Context(fs, NoProgress()), zipped), 2));
  const std::int64_t writes = fs.Count(FileOp::kWrite);
  for (std::int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(::testing::Message() << "write " << n);
    // A full disk: the report names the entry's file and the file whose write failed (for the
    // temporary files of a zipped entry, the file they are for) and the reason.
    std::filesystem::remove_all(dir.path() / "out");
    std::filesystem::create_directory(dir.path() / "out");
    fs.FailNth(FileOp::kWrite, n, platform::Error::kNoSpace);
    // Whichever write fails, only its own entry is lost and the other is still written.
    EXPECT_TRUE(Wrote(Decrypt(Context(fs, NoProgress()), zipped), 1));
    EXPECT_TRUE(fs.Fired());
    ASSERT_EQ(report.notWritten.size(), 1u);
    const Result& why = report.notWritten[0].why;
    EXPECT_EQ(why.kind(), kCannotWrite);
    // The failing write may hit a temporary file of the zipped entry; the report may name that
    // file's final output instead.
    EXPECT_TRUE(IsFileOrItsTemporary(fs.FiredPath(), why.path())) << why.path() << " / " << fs.FiredPath();
    EXPECT_TRUE(IsFileOrItsTemporary(why.path(), report.notWritten[0].path));
    EXPECT_EQ(why.reason(), platform::Error::kNoSpace);
    EXPECT_EQ(OutFiles().size(), 1u) << "a temporary file was left, or the other entry is missing";
  }
  // The container stays open to the end, so the first two closes are the restored files', in
  // their order: new files are closed as they are written, files that replace others together
  // once all are written. A file that could not be closed leaves the file it was to replace.
  for (const bool replacing : {false, true}) {
    for (std::int64_t n : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "close " << n << (replacing ? ", replacing" : ""));
      std::filesystem::remove_all(dir.path() / "out");
      std::filesystem::create_directory(dir.path() / "out");
      if (replacing) {
        for (const char* name : {"a.bin", "b.jpg"}) WriteFile(Utf8(OutFile(name)), "old");
      }
      // The nth close fails; with the container open throughout, closes 1 and 2 belong to a.bin
      // and b.jpg.
      fs.FailNth(FileOp::kClose, n);
      EXPECT_TRUE(Wrote(Decrypt(Context(fs, NoProgress()), plain), 1));
      ASSERT_EQ(report.notWritten.size(), 1u);
      const std::string lost = OutFile(n == 1 ? "a.bin" : "b.jpg");
      EXPECT_EQ(report.notWritten[0].path, lost);
      // A failed close is reported with the generic I/O reason.
      EXPECT_EQ(report.notWritten[0].why, Result::Failure(kCannotWrite, lost, platform::Error::kIo));
      // When replacing, the lost entry's old file is still there, so two files remain.
      EXPECT_EQ(OutFiles().size(), replacing ? 2u : 1u);
      if (replacing) {
        EXPECT_EQ(Contents(lost), "old");
      }
    }
  }
}

TEST_F(DecryptTest, NamesLoseTheirFolderPartsAndUnusableNamesAreNotWritten) {
  // With a Windows source path, backslash, drive and UNC prefixes are folder parts, and the last
  // component is what gets written.
  std::string box = MakeFile("names.code", reference::Write(kPassword, {Plain("..\\..\\evil.txt", "e", kWindowsPath),
                                                                  Plain("C:x/y:z.txt", "z", kWindowsPath),
                                                                  Plain("\\\\server\\share\\unc.txt", "u", kWindowsPath)}));
  EXPECT_TRUE(Wrote(Decrypt(box), 3));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"evil.txt", "unc.txt", "z.txt"}));
  // An empty name, ".", ".." and a name ending in a separator leave nothing to write. Each gives
  // kBadName while "ok" is still written.
  for (const char* name : {"", ".", "..", "dir\\"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Wrote(
        Decrypt(MakeFile("bad.code", reference::Write(kPassword, {Plain(name, "x", kWindowsPath), Plain("ok", "k")}))), 1));
    ASSERT_EQ(report.notWritten.size(), 1u);
    EXPECT_EQ(report.notWritten[0].why.kind(), kBadName);
  }
}

// A name packed here keeps its ":" and "\\": "a:b" is restored as "a:b", never over a file "b".
TEST_F(DecryptTest, NamesPackedHereKeepTheirColonsAndBackslashes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reads colons and backslashes in every name as separators";
#else
  // A file named "b" already exists, so a colon read as a separator would overwrite it.
  WriteFile(Utf8(OutFile("b")), "the user's b");
  const std::string box = MakeFile("here.code", reference::Write(kPassword, {Plain("a:b", "1", "/home/u/a:b"),
                                                                             Plain("x\\y", "2", "/home/u/x\\y")}));
  EXPECT_TRUE(Wrote(Decrypt(box), 2));
  // Without a Windows path, "a:b" and "x\y" are written as whole names beside the user's "b".
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a:b", "b", "x\\y"}));
  EXPECT_EQ(Contents(OutFile("a:b")), "1");
  EXPECT_EQ(Contents(OutFile("b")), "the user's b");
#endif
}

// The name field ends at its first NUL for every reader: what is listed is what is written.
TEST_F(DecryptTest, ANameFieldEndsAtItsFirstNul) {
  const std::string box =
      MakeFile("first-nul.code", reference::Write(kPassword, {Plain(std::string("report.pdf\0/.bashrc", 19), "x")}));
  std::vector<ListedEntry> listed;
  ASSERT_EQ(ListContainer(Context(), box, kPassword, &listed), Result());
  ASSERT_EQ(listed.size(), 1u);
  // Listing and decryption both stop at the NUL, so nothing is written under the path after it.
  EXPECT_EQ(listed[0].name.utf8(), "report.pdf");
  EXPECT_TRUE(Wrote(Decrypt(box), 1));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"report.pdf"}));
}

// What is already in the output folder under an entry's name and is no regular file (a symbolic
// link, dangling or not, a FIFO) is named as the reason the entry is not written, and stays as it
// was: no link is followed, no FIFO is opened, nothing lands outside. A hard link's name is
// replaced by the new file; its other name keeps its bytes.
TEST_F(DecryptTest, ALinkOrFifoInTheOutputFolderIsReportedAndLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links and FIFOs are POSIX facilities";
#else
  std::filesystem::create_directory(dir.path() / "outside");
  const std::string victim = dir.File("outside/victim.txt");
  WriteFile(victim, "victim");
  const auto out = dir.path() / "out";
  // The relative targets resolve from out to the sibling outside folder, one existing and one not.
  std::filesystem::create_symlink("../outside/victim.txt", out / "link.txt");
  std::filesystem::create_symlink("../outside/created.txt", out / "dangling.txt");
  std::filesystem::create_hard_link(victim, out / "hard.txt");
  // mkfifo returns 0 on success, and the test cannot go on without the FIFO.
  ASSERT_EQ(mkfifo((out / "fifo.txt").c_str(), 0600), 0);
  struct Case {
    const char* name;
    platform::Error why;
  } cases[] = {{"link.txt", platform::Error::kLink},
               {"dangling.txt", platform::Error::kLink},
               {"fifo.txt", platform::Error::kNotRegular}};
  std::vector<reference::Entry> entries;
  // The same names serve as reference entries for the stored run and as source files for the
  // zipped run through Encrypt.
  for (const Case& c : cases) entries.push_back(Plain(c.name, "attack"));
  entries.push_back(Plain("hard.txt", "fine"));
  entries.push_back(Plain("ok.txt", "fine"));
  std::filesystem::create_directory(dir.path() / "src");
  std::vector<std::string> sources;
  for (const Case& c : cases) sources.push_back(MakeFile(std::string("src/") + c.name, "attack"));
  sources.push_back(MakeFile("src/hard.txt", "fine"));
  sources.push_back(MakeFile("src/ok.txt", "fine"));
  for (CompressionMode mode : {CompressionMode::kStore, CompressionMode::kZip}) {
    SCOPED_TRACE(mode == CompressionMode::kZip ? "zipped" : "plain");
    const std::string box = mode == CompressionMode::kZip ? Encrypt(sources, mode)
                                                          : MakeFile("links.code", reference::Write(kPassword, entries));
    // Only hard.txt and ok.txt are written; the three others are reported in container order.
    EXPECT_TRUE(Wrote(Decrypt(box), 2));
    ASSERT_EQ(report.notWritten.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(report.notWritten[i].path, OutFile(cases[i].name));
      EXPECT_EQ(report.notWritten[i].why.reason(), cases[i].why) << cases[i].name;
    }
    EXPECT_EQ(Contents(OutFile("ok.txt")), "fine");
    EXPECT_EQ(Contents(OutFile("hard.txt")), "fine");
    // The decryption left a new hard.txt in place of the link, so the hard link is made again for
    // the next mode.
    std::filesystem::remove(out / "hard.txt");
    std::filesystem::create_hard_link(victim, out / "hard.txt");
  }
  // The hard link's other name, victim, still holds its own bytes, and no file appeared where the
  // dangling link points.
  EXPECT_EQ(ReadFile(victim), "victim");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside/created.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(out / "link.txt"));
  EXPECT_TRUE(std::filesystem::is_fifo(out / "fifo.txt"));
#endif
}

TEST_F(DecryptTest, AnEntryNamedLikeTheContainerNeverOverwritesIt) {
  // The container is put inside the out folder under the very name its only entry restores to.
  std::string inside = MakeFile("out/box.code", "");
  std::string bytes = reference::Write(kPassword, {Plain("box.code", "would truncate the container")});
  WriteFile(Utf8(inside), bytes);
  EXPECT_TRUE(Wrote(Decrypt(inside), 0));
  ASSERT_EQ(report.notWritten.size(), 1u);
  // The entry is refused as output equal to input, and the container's bytes stay untouched.
  EXPECT_EQ(report.notWritten[0].why, Result::Failure(kOutputIsInput, OutFile("box.code")));
  EXPECT_EQ(Contents(inside), bytes);
}

TEST_F(DecryptTest, AnExistingFileNamedLikeTheTemporaryArchiveIsKept) {
  std::string box = Encrypt({MakeFile("a.txt", PatternBytes(3000))}, CompressionMode::kZip);
  // a.txt.zip is a name a zipped entry's temporary archive could take, so the user's file under it
  // must survive.
  WriteFile(Utf8(OutFile("a.txt.zip")), "the user's own archive");
  EXPECT_TRUE(Wrote(Decrypt(box), 1));
  EXPECT_EQ(Contents(OutFile("a.txt")), PatternBytes(3000));
  EXPECT_EQ(Contents(OutFile("a.txt.zip")), "the user's own archive");
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.txt", "a.txt.zip"}));
}

TEST_F(DecryptTest, AnEmptyContainerSucceedsWithNothingWritten) {
  // Even an empty container ends its progress with 100 percent.
  EXPECT_TRUE(Wrote(Decrypt(MakeFile("empty.code", reference::Write(kPassword, {}))), 0));
  EXPECT_EQ(target.log(), (std::vector<ProgressEvent>{N(kPercent, 100)}));
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

TEST_F(DecryptTest, ACancelRemovesTheFileBeingWrittenAndClearsTheRequest) {
  // big.bin spans several chunks, so a cancel noticed after its first one finds it half written.
  std::string box = Encrypt({MakeFile("small.txt", "s"), MakeFile("big.bin", PatternBytes(5 * 4096))});
  // Noticed after the first chunk of the file being written, which then goes.
  for (const std::vector<std::int32_t>& selection : {std::vector<std::int32_t>{}, {1}}) {
    CancelAtFirstEvent();
    EXPECT_EQ(Decrypt(box, selection), Result::Failure(kCancelled));
    // The cancel request is cleared back to 0 after it has been honoured.
    EXPECT_EQ(cancel.load(), 0);
    EXPECT_TRUE(OutFiles().empty());
  }
  // Reading the container back still finds both entries.
  EXPECT_EQ(ReadBack(box).entries.size(), 2u) << "the container was touched";
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

TEST_F(DecryptTest, AnExistingFileIsReplacedOnlyByAWholeOne) {
  // big.bin is one transfer buffer plus 5 * 4096 bytes, which is more than one buffer.
  const std::string box =
      Encrypt({MakeFile("a.txt", "new a"), MakeFile("big.bin", PatternBytes(TransferBuffer::kSize + 5 * 4096))},
              CompressionMode::kStore);
  WriteFile(Utf8(OutFile("a.txt")), "precious a");
  WriteFile(Utf8(OutFile("big.bin")), "precious big");
  // A cancel in the middle of big.bin, and a full disk there (its data go out in two blocks).
  cancel = 0;
  FaultInjectingFileSystem fs(platform::RealFileSystem());
  // Only big.bin is selected, so the second write falls inside its data.
  fs.FailNth(FileOp::kWrite, 2, platform::Error::kNoSpace);
  EXPECT_TRUE(Wrote(Decrypt(Context(fs, NoProgress()), box, {1}), 0));
  ASSERT_EQ(report.notWritten.size(), 1u);
  EXPECT_EQ(report.notWritten[0].why.kind(), kCannotWrite);
  // Neither the full disk nor the cancel below replaces the existing big.bin with a partial one.
  EXPECT_EQ(Contents(OutFile("big.bin")), "precious big");
  CancelAtFirstEvent();
  EXPECT_EQ(Decrypt(box, {1}), Result::Failure(kCancelled));
  EXPECT_EQ(Contents(OutFile("big.bin")), "precious big");
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.txt", "big.bin"})) << "a temporary file was left";
  // A whole file replaces it.
  EXPECT_TRUE(Wrote(Decrypt(box), 2));
  EXPECT_EQ(Contents(OutFile("a.txt")), "new a");
  EXPECT_EQ(Contents(OutFile("big.bin")), PatternBytes(TransferBuffer::kSize + 5 * 4096));
}

TEST_F(DecryptTest, FilesHoldingPlaintextArePrivateUntilTheyAreWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are POSIX; on Windows a file takes its folder's access rights and keeps only a read-only attribute";
#else
  const std::string box = Encrypt({MakeFile("plain.jpg", PatternBytes(5000)), MakeFile("zipped.txt", PatternBytes(9000))},
                                  CompressionMode::kZip);
  // Records each output file's permissions at its first write.
  PermissionsAtFirstWrite fs;
  EXPECT_TRUE(Wrote(Decrypt(Context(fs, NoProgress()), box), 2));
  // The temporary file of each entry; the zipped entry's archive is read inside the container.
  ASSERT_EQ(fs.seen.size(), 2u);
  // 0600 lets only the owner read or write while plaintext is still being written.
  for (const auto& [path, permissions] : fs.seen) EXPECT_EQ(permissions, 0600u) << path;
  // Finished, each has the permissions a new file gets.
  for (const char* name : {"plain.jpg", "zipped.txt"}) {
    // Once whole, each output gets the ordinary permissions of a new file.
    EXPECT_EQ(platform::RealFileSystem().Stat(OutFile(name))->permissions, platform::NewFilePermissions()) << name;
  }
#endif
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

TEST_F(DecryptTest, EntriesOfOneNameNeverShareAFile) {
  std::filesystem::create_directories(dir.path() / "d1");
  // Two folders named d1 and d2 in the work directory.
  std::filesystem::create_directories(dir.path() / "d2");
  // Two sources of one last name, and ":" separating like a folder does in names from Windows.
  const std::string box = MakeFile(
      "same.code", reference::Write(kPassword, {Plain("d1\\same.txt", "one", kWindowsPath),
                                               Plain("d2\\same.txt", "two", kWindowsPath),
                                               Plain("shot 12:30:00.png", "first", kWindowsPath),
                                               Plain("shot 12:31:00.png", "second", kWindowsPath),
                                               Plain("noext", "a"), Plain("noext", "b")}));
  // All six entries are written, with later clashes given " (1)" before the extension. With a
  // Windows path, "shot 12:30:00.png" keeps only "00.png" after its last colon.
  EXPECT_TRUE(Wrote(Decrypt(box), 6));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"00 (1).png", "00.png", "noext", "noext (1)", "same (1).txt", "same.txt"}));
  EXPECT_EQ(Contents(OutFile("same.txt")), "one");
  EXPECT_EQ(Contents(OutFile("same (1).txt")), "two");
  EXPECT_EQ(Contents(OutFile("00 (1).png")), "second");
  // Three entries were renamed to stay unique: the d2 file, the second shot and the second noext.
  ASSERT_EQ(report.renamed.size(), 3u);
  // The renamed record keeps the name as stored, folder part included.
  EXPECT_EQ(report.renamed[0].storedName.utf8(), "d2\\same.txt");
  EXPECT_EQ(report.renamed[0].path, OutFile("same (1).txt"));
  EXPECT_EQ(report.renamed[0].change, NameChange::kMadeUnique);
}

TEST_F(DecryptTest, ANameTooLongForTheFileSystemIsShortenedAndTheNextEntryStillRestored) {
  // 90 Chinese characters: 180 bytes in the record, 270 in a file name.
  std::string utf8;
  for (int i = 0; i < 90; ++i) utf8 += "文";
  const std::string longName = Narrow(utf8 + ".txt");
  // In the record the name is 180 + 4 = 184 bytes, within 256.
  ASSERT_LE(longName.size(), 256u);
  const std::string box =
      MakeFile("long.code", reference::Write(kPassword, {Plain(longName, "long"), Plain(longName, "again"), Plain("next.txt", "n")}));
  EXPECT_TRUE(Wrote(Decrypt(box), 3));
  ASSERT_EQ(report.renamed.size(), 2u);
  EXPECT_EQ(report.renamed[0].change, NameChange::kShortened);
  // The second copy of the name is shortened too, but is reported as made unique.
  EXPECT_EQ(report.renamed[1].change, NameChange::kMadeUnique);
  for (const auto& renamed : report.renamed) {
    const std::string name = Utf8(platform::LastComponent(renamed.path));
    // Each shortened name fits in 255 bytes and keeps its start and its ".txt" ending.
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(".txt")) << name;
    EXPECT_TRUE(name.starts_with("文文文")) << name;
  }
  EXPECT_EQ(Contents(report.renamed[0].path), "long");
  EXPECT_EQ(Contents(report.renamed[1].path), "again");
  // The entry after the two long ones is still written under its own name.
  EXPECT_EQ(Contents(OutFile("next.txt")), "n");
}

}  // namespace
}  // namespace tvx::testing
