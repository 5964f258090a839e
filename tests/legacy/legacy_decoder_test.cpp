// DecodeLegacyContainer on containers written by the test writer: layouts, keys, folders,
// overwrite answers, cancellation, unsafe names and damaged files.
#include "engine/legacy/decoder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>

#include "legacy/legacy_writer.h"
#include "support/fault_injection.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "support/recording_sink.h"
#include "support/result_printing.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using enum ResultKind;
using enum OverwriteMode;

namespace fs = std::filesystem;
using testing::LegacyFixture;
using testing::PathsBelow;
using testing::PatternBytes;
using testing::ReadFile;
using testing::RecordingSink;
using testing::TempDir;
using testing::WriteFile;
using testing::WriteLegacyContainer;

// What a decode ended with.
struct LegacyDecodeResult {
  ResultKind kind = kOk;
  std::vector<std::string> notCreated;
};

// Goes from UTF-16 through the narrow code page into UTF-8, the same route a stored name takes
// before it becomes an output path.
std::string Utf8(const std::u16string& text) {
  return platform::NarrowToUtf8(platform::Utf16ToNarrow(text).value()).value();
}

// Widens each byte to one UTF-16 unit, which gives the right text only for ASCII input such as the
// generated entry names.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// "e<j>.bin", the name WithSizes gives entry j.
std::string EntryName(std::size_t j) {
  // For example j = 12 gives "e12.bin"; the cut and fault tests rebuild expected output names from
  // this instead of from the fixture.
  std::string name = "e";
  name += std::to_string(j);
  name += ".bin";
  return name;
}

// Entry j gets PatternBytes(sizes[j], j + 1), so each entry follows a different seed and a mix-up
// between entries shows as wrong data; no declared size is set, so each size field matches its
// data.
LegacyFixture WithSizes(const std::vector<std::size_t>& sizes, const std::string& password = "secret") {
  LegacyFixture fixture;
  fixture.password = password;
  for (std::size_t j = 0; j < sizes.size(); ++j) {
    fixture.entries.push_back({Wide(EntryName(j)), PatternBytes(sizes[j], static_cast<std::uint32_t>(j + 1)), {}});
  }
  return fixture;
}

// Each test gets a temporary folder holding the container "old.code" and the output folder "out";
// every decode posts to a RecordingSink, so the tests can check the decoder's events in order.
class LegacyDecoderTest : public ::testing::Test {
 protected:
  // Calling Reset here lets table-driven tests call it again for each case and start every case
  // from the same state as the first.
  void SetUp() override { Reset(); }

  // An empty output folder and a fresh target, for the next case of a table.
  void Reset() {
    // A cancel request left by an earlier case would otherwise stop the next decode at once.
    cancel_ = 0;
    fs::remove_all(OutDir());
    fs::create_directory(OutDir());
    // A new sink drops the event log, so WritingNames and Progress see only the next decode.
    target_ = std::make_unique<RecordingSink>();
  }

  // The container sits beside out, not in it, so PathsBelow(OutDir()) counts only decoded files.
  std::string Container() const { return dir_.File("old.code"); }
  std::string OutDir() const { return dir_.File("out"); }
  // The output path of an entry name ("\" between folders).
  std::string Out(std::u16string name) const {
    // Both separators become the platform's, so u"a\\b\\z.txt" and u"a/b/z.txt" both map to
    // <out>/a/b/z.txt on POSIX, and tests may write expected paths either way.
    std::replace(name.begin(), name.end(), u'\\', static_cast<char16_t>(platform::kSeparator));
    std::replace(name.begin(), name.end(), u'/', static_cast<char16_t>(platform::kSeparator));
    return testing::Utf8String(testing::Utf8Path(OutDir()) / testing::Utf8Path(Utf8(name)));
  }

  // Writes the fixture's container afresh before every decode, so a case never sees the bytes of
  // an earlier one.
  LegacyDecodeResult Decode(const LegacyFixture& fixture, const std::string& password, OverwriteMode mode = kAll,
                            const OverwriteQuestion& ask = {}) {
    WriteFile(Container(), WriteLegacyContainer(fixture));
    return DecodeFile(password, mode, ask);
  }
  // Decodes whatever Container() holds now, which lets tests write damaged bytes themselves;
  // fileSystem lets the fault tests put a FaultInjectingFileSystem in front of the real one.
  LegacyDecodeResult DecodeFile(const std::string& password, OverwriteMode mode = kAll,
                                const OverwriteQuestion& ask = {},
                                platform::FileSystem& fileSystem = platform::RealFileSystem()) {
    // The CancelToken is built over cancel_, so setting cancel_ from a sink callback during the
    // decode reaches the running decoder.
    return DecodeWith(Container(), OperationContext(fileSystem, CancelToken(cancel_), *target_), password, mode,
                      ask);
  }
  LegacyDecodeResult DecodeWith(const std::string& container, const OperationContext& context,
                                const std::string& password, OverwriteMode mode = kAll,
                                const OverwriteQuestion& ask = {}) {
    // The member mode_ is handed to the decoder rather than the parameter, so after the call it
    // holds the mode as the decoder left it, e.g. kAsk turned into kAll after a yes-to-all answer.
    mode_ = mode;
    LegacyDecodeResult result;
    const Result decoded = DecodeLegacyContainer(context, container, OutDir(), password, mode_, ask, &result.notCreated);
    result.kind = decoded.kind();
    // A failure names the container.
    if (!decoded.ok() && decoded.kind() != kCancelled) {
      // Every failure except a cancel must report the container as its path.
      EXPECT_EQ(decoded.path(), container);
    }
    return result;
  }

  // Each entry's file holds exactly its data.
  void ExpectEntriesWritten(const LegacyFixture& fixture) {
    for (const auto& e : fixture.entries) {
      // ASSERT ends the helper on a missing file so ReadFile is never called on it; the streamed
      // name shows which entry failed.
      ASSERT_TRUE(fs::is_regular_file(testing::Utf8Path(Out(e.name)))) << Utf8(e.name);
      EXPECT_TRUE(ReadFile(Out(e.name)) == e.data) << Utf8(e.name);
    }
  }

  // The text of each kLegacyItem event in the order posted, that is, the entry names the decoder
  // announced.
  std::vector<std::string> WritingNames() const {
    std::vector<std::string> out;
    for (const auto& n : target_->log()) {
      if (n.kind == testing::kLegacyItem) out.push_back(n.text);
    }
    return out;
  }
  // The value of each kPercent event, in the order posted.
  std::vector<std::int64_t> Progress() const {
    std::vector<std::int64_t> out;
    for (const auto& n : target_->log()) {
      if (n.kind == testing::kPercent) out.push_back(n.value);
    }
    return out;
  }

  TempDir dir_;
  // Held by pointer so Reset can swap in a new sink; each decode builds its OperationContext over
  // *target_.
  std::unique_ptr<RecordingSink> target_;
  // Read by OverwriteModesAndAnswers after a decode to see the mode the decoder ended with.
  OverwriteMode mode_ = kAll;
  // Shared with the decoder through CancelToken; a test sets it to 1 to ask for a cancel, and the
  // cancel test expects the decoder to set it back to 0.
  std::atomic<unsigned char> cancel_{0};
};

TEST_F(LegacyDecoderTest, DecodesEveryEntryExactlyAcrossDirectoryBlocks) {
  // Each directory block holds eight 400-character records, so 8, 9 and 17 entries fill one, two
  // and three blocks; sizes near 16 and 4096 sit on the edges of the 16-byte padding and of 4096.
  const std::vector<std::vector<std::size_t>> layouts = {
      {0, 1, 15, 16, 4095, 4096, 4097, 10000},    // 8 entries: one directory block
      {4097, 0, 4096, 5, 16, 17, 8192, 1, 4113},  // 9 entries: the second block holds one record
      std::vector<std::size_t>(17, 33),           // three blocks
  };
  for (const auto& sizes : layouts) {
    // The entry count names the failing layout in the output.
    SCOPED_TRACE(sizes.size());
    Reset();
    const LegacyFixture fixture = WithSizes(sizes);
    const LegacyDecodeResult result = Decode(fixture, "secret");
    EXPECT_EQ(result.kind, kOk);
    EXPECT_TRUE(result.notCreated.empty());
    ExpectEntriesWritten(fixture);
    // The writer fills the unused places of the last block with a record nobody may read.
    EXPECT_EQ(PathsBelow(OutDir()).size(), sizes.size());
    std::vector<std::string> names;
    for (const auto& e : fixture.entries) names.push_back(Utf8(e.name));
    // Names are announced once each, in container order.
    EXPECT_EQ(WritingNames(), names);
    const auto progress = Progress();
    ASSERT_FALSE(progress.empty());
    // Percent values only rise, never repeat and end at 100, so a value is posted only when it
    // changes.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end()) == progress.end());  // only changes
    EXPECT_EQ(progress.back(), 100);
  }
}

TEST_F(LegacyDecoderTest, PostsEachNameAfterCreatingItsFileAndBeforeItsData) {
  LegacyFixture fixture = WithSizes({0, 4096});
  // The total equals the sum of the sizes, so all progress comes from e1's 4096 bytes and reaches
  // 100 in a single step.
  fixture.total = 4096;
  ASSERT_EQ(Decode(fixture, "secret").kind, kOk);
  // The exact log: each name with its output path, then one 100; no percent is posted for the
  // empty e0.
  EXPECT_EQ(target_->log(), (std::vector<testing::ProgressEvent>{testing::Legacy("e0.bin", Out(u"e0.bin")),
                                                               testing::Legacy("e1.bin", Out(u"e1.bin")),
                                                               testing::N(testing::kPercent, 100)}));
  // e0's file exists with zero bytes, so an empty entry still gets a file, created before its name
  // was posted.
  EXPECT_EQ(fs::file_size(Out(u"e0.bin")), 0u);
}

TEST_F(LegacyDecoderTest, PostsNoProgressWhileTheTotalIsZero) {
  LegacyFixture fixture = WithSizes({5000, 3});
  // A header total of 0, although the data sums to 5003 bytes, must suppress every percent event
  // while the entries still decode in full.
  fixture.total = 0;
  ASSERT_EQ(Decode(fixture, "secret").kind, kOk);
  EXPECT_TRUE(Progress().empty());
  ExpectEntriesWritten(fixture);
}

TEST_F(LegacyDecoderTest, RecreatesTheFoldersOfTheNames) {
  LegacyFixture fixture;
  // Three folder levels under a, plus a non-ASCII folder; 4097 bytes takes b\\z.txt one byte past
  // 4096.
  fixture.entries = {{u"a\\y.txt", "why", {}},
                     {u"a\\b\\z.txt", PatternBytes(4097), {}},
                     {u"a\\b\\c\\x.txt", "", {}},
                     {u"数据\\俓.txt", PatternBytes(20, 7), {}}};  // positions count characters
  ASSERT_EQ(Decode(fixture, "secret").kind, kOk);
  // PathsBelow lists folders too, with "/" between parts, so every intermediate folder must have
  // been created.
  EXPECT_EQ(PathsBelow(OutDir()), (std::set<std::string>{"a", "a/y.txt", "a/b", "a/b/z.txt", "a/b/c", "a/b/c/x.txt",
                                                   Utf8(u"数据"), Utf8(u"数据/俓.txt")}));
  ExpectEntriesWritten(fixture);
}

// Passwords of 14, 15 and 16 bytes leave room for two, one and no zero bytes after them in the
// 16-byte key.
TEST_F(LegacyDecoderTest, KeysFromPasswordsOfEveryLength) {
  for (const std::string password : {"abcdefghijklmn", "abcdefghijklmno", "abcdefghijklmnop", "密码密码密码密码"}) {
    SCOPED_TRACE(password.size());
    Reset();
    // The fixture holds the password in the narrow code page, the bytes the writer keys with, and
    // the decode is given those same bytes.
    const LegacyFixture fixture = WithSizes({4097, 10}, platform::Utf8ToNarrow(password).value());
    ASSERT_EQ(Decode(fixture, " " + fixture.password + "\t").kind, kOk);  // white space trimmed
    ExpectEntriesWritten(fixture);
  }
  // Only the first 16 bytes count.
  Reset();
  // Both passwords share "abcdefghijklmnop", so bytes from the 17th on must not change the key.
  const LegacyFixture fixture = WithSizes({100}, "abcdefghijklmnopQRS");
  ASSERT_EQ(Decode(fixture, "abcdefghijklmnopXYZ").kind, kOk);
  ExpectEntriesWritten(fixture);
}

TEST_F(LegacyDecoderTest, WrongPasswordCreatesNothing) {
  LegacyFixture fixture = WithSizes({10, 20});
  // A nested first name checks that not even its folders are made once the password proves wrong.
  fixture.entries[0].name = u"a\\b\\x.txt";
  // A changed case, one byte fewer and one byte more all change the key: "secre" moves the two
  // zero bytes, "secret1" puts '1' where a zero was.
  for (const std::string wrong : {"secreT", "secre", "secret1"}) {
    Reset();
    EXPECT_EQ(Decode(fixture, wrong).kind, kWrongPassword) << wrong;
    // An empty kinds() means no event of any kind was posted.
    EXPECT_TRUE(target_->kinds().empty());
    EXPECT_TRUE(PathsBelow(OutDir()).empty());
  }
}

TEST_F(LegacyDecoderTest, EndsAtOnceWhenTheCountIsZeroOrLess) {
  // ParseLegacyCount reads these as 0, -5 and 0; each must end the decode with kOk and nothing
  // posted or created.
  for (const std::u16string count : {u"0", u"                  -5", u"nothing"}) {
    Reset();
    LegacyFixture fixture = WithSizes({10});
    // Pads to the 20-character width of the header's count field; the leading spaces of "-5"
    // already fill it.
    fixture.countField = count + std::u16string(20 - count.size(), u' ');
    const LegacyDecodeResult result = Decode(fixture, "secret");
    EXPECT_EQ(result.kind, kOk);
    EXPECT_TRUE(target_->kinds().empty());
    EXPECT_TRUE(PathsBelow(OutDir()).empty());
  }
}

TEST_F(LegacyDecoderTest, OverwriteModesAndAnswers) {
  // Entries 0, 1 and 2 exist already; entry 3 does not.
  const struct {
    const char* what;
    OverwriteMode mode;
    OverwriteAnswer answer;
    OverwriteMode modeAfter;
    int questions;
    bool replaced;
  } cases[] = {
      {"ask, yes to all", kAsk, OverwriteAnswer::kYesToAll, kAll, 1, true},
      {"ask, yes", kAsk, OverwriteAnswer::kYes, kAsk, 3, true},
      {"ask, no", kAsk, OverwriteAnswer::kNo, kAsk, 3, false},
      {"ask, no to all", kAsk, OverwriteAnswer::kNoToAll, kNone, 1, false},
      {"ask, prompt closed", kAsk, static_cast<OverwriteAnswer>(0), kAsk, 3, true},
      {"ask, odd answer", kAsk, static_cast<OverwriteAnswer>(7), kAsk, 3, true},
      {"overwrite all", kAll, OverwriteAnswer::kNo, kAll, 0, true},
      {"keep all", kNone, OverwriteAnswer::kYes, kNone, 0, false},
  };
  // Entries 0 and 2 exceed 4096 bytes and entry 1 is empty, so kept entries both large and empty
  // must be read past correctly.
  const LegacyFixture fixture = WithSizes({4097, 0, 5000, 4096});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // Entries 0 to 2 each have a file holding "old" before the decode.
    for (int j = 0; j < 3; ++j) WriteFile(Out(fixture.entries[j].name), "old");
    std::vector<std::string> asked;
    // Records each asked path and returns the case's answer; the values 0 and 7, outside the named
    // answers, are expected to act like kYes.
    auto ask = [&](const std::string& path) {
      asked.push_back(path);
      return c.answer;
    };
    ASSERT_EQ(Decode(fixture, "secret", c.mode, ask).kind, kOk);
    // kYesToAll and kNoToAll fix the mode for the rest of the decode, hence one question; kYes and
    // kNo leave kAsk, hence one question per existing file.
    EXPECT_EQ(mode_, c.modeAfter);
    ASSERT_EQ(static_cast<int>(asked.size()), c.questions);
    if (!asked.empty()) {
      // The first question concerns e0's full output path.
      EXPECT_EQ(asked[0], Out(u"e0.bin"));
    }
    for (int j = 0; j < 3; ++j) {
      const std::string now = ReadFile(Out(fixture.entries[j].name));
      EXPECT_EQ(now, c.replaced ? fixture.entries[j].data : "old") << j;
    }
    // Kept entries are still read through, so the next one decodes exactly.
    EXPECT_TRUE(ReadFile(Out(u"e3.bin")) == fixture.entries[3].data);
    // Replaced entries are all announced; kept ones are not, which leaves only e3, which had no
    // file.
    EXPECT_EQ(WritingNames().size(), c.replaced ? 4u : 1u);
  }
  // Without a question, asking means replacing.
  Reset();
  // With kAsk and an empty OverwriteQuestion nothing can be asked, and e0's "old" is replaced like
  // any other file.
  WriteFile(Out(u"e0.bin"), "old");
  ASSERT_EQ(Decode(fixture, "secret", kAsk).kind, kOk);
  ExpectEntriesWritten(fixture);
}

TEST_F(LegacyDecoderTest, CancelDuringTheSecondEntryKeepsTheFirstAndRemovesTheSecond) {
  // The cancel is set when e1 is announced, after its file was created, so the decoder must remove
  // that file; e2 is never reached.
  const LegacyFixture fixture = WithSizes({5000, 9000, 100});
  WriteFile(Container(), WriteLegacyContainer(fixture));
  // The request comes when the decoder announces the second entry.
  int names = 0;
  // Counts kLegacyItem events and requests the cancel on the second one.
  target_->OnEvent([&](const testing::ProgressEvent& event) {
    if (event.kind == testing::kLegacyItem && ++names == 2) cancel_ = 1;
  });
  const LegacyDecodeResult result = DecodeFile("secret");
  EXPECT_EQ(result.kind, kCancelled);
  EXPECT_EQ(cancel_.load(), 0);  // the request was taken
  // Only the finished e0 remains, byte for byte; e1's created file is gone.
  EXPECT_EQ(PathsBelow(OutDir()), std::set<std::string>{"e0.bin"});
  EXPECT_TRUE(ReadFile(Out(u"e0.bin")) == fixture.entries[0].data);
}

TEST_F(LegacyDecoderTest, NamesOutsideTheOutputFolderAreSkippedAndTheNextEntryDecodes) {
  // Parent steps, roots, drive letters with and without a separator, UNC shares, an empty name and
  // a trailing separator all fail to name a file below out.
  const std::u16string unsafe[] = {u"..\\x.txt",   u"..\\evil\\x.txt", u"a\\..\\..\\x.txt", u"\\x.txt",
                                   u"/x.txt",      u"C:\\x.txt",       u"",                 u"a\\",
                                   u"\\\\server\\share\\x.txt", u"C:x.txt", u"../x.txt"};
  for (const auto& name : unsafe) {
    SCOPED_TRACE(Utf8(name));
    Reset();
    LegacyFixture fixture;
    // The unsafe entry carries 4100 bytes that must still be read past, so next.txt decodes from
    // the right position.
    fixture.entries = {{name, PatternBytes(4100, 3), {}}, {u"next.txt", PatternBytes(4097, 4), {}}};
    const LegacyDecodeResult result = Decode(fixture, "secret");
    EXPECT_EQ(result.kind, kOk);
    // Checks the whole temporary folder, so a file written beside or above out would show.
    EXPECT_EQ(PathsBelow(dir_.path()), (std::set<std::string>{"old.code", "out", "out/next.txt"}));
    EXPECT_TRUE(ReadFile(Out(u"next.txt")) == fixture.entries[1].data);
    // The unsafe entry is listed as not created, yet both names are still announced.
    ASSERT_EQ(result.notCreated.size(), 1u);
    EXPECT_EQ(WritingNames().size(), 2u);
  }
}

TEST_F(LegacyDecoderTest, FilesThatCannotBeCreatedAreListedAndDecodingGoesOn) {
  // A file "d" blocks the folder that d\\x.txt needs, and a folder "taken" blocks a file of that
  // name.
  WriteFile(Out(u"d"), "a file where a folder should be");
  fs::create_directory(Out(u"taken"));
  LegacyFixture fixture;
  fixture.entries = {{u"d\\x.txt", PatternBytes(4097, 1), {}},
                     {u"taken", "abc", {}},
                     {u"ok.txt", PatternBytes(300, 2), {}},
                     {u"old.code", "would truncate the container", {}}};
  // The container lies in the output folder, next to the files it holds.
  const std::string container = Out(u"old.code");
  WriteFile(container, WriteLegacyContainer(fixture));
  const std::string before = ReadFile(container);
  const LegacyDecodeResult result =
      DecodeWith(container, OperationContext(platform::RealFileSystem(), CancelToken(cancel_), *target_), "secret");
  EXPECT_EQ(result.kind, kOk);
  // Listed in entry order with platform separators; ok.txt, between them, still decodes.
  EXPECT_EQ(result.notCreated, (std::vector<std::string>{Out(u"d/x.txt"), Out(u"taken"), Out(u"old.code")}));
  EXPECT_TRUE(ReadFile(Out(u"ok.txt")) == fixture.entries[2].data);
  // The container is byte for byte as before, so the entry naming it never truncated it.
  EXPECT_TRUE(ReadFile(container) == before);
}

// Links already in the output folder are never written through: a sub-folder that is a link to
// somewhere else gets no file, nor does a link or FIFO named like an entry; the entries are listed
// as not created and the others are restored.
TEST_F(LegacyDecoderTest, LinksAndFifosInTheOutputFolderAreNotWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links and FIFOs are POSIX facilities";
#else
  // outside sits beside out, so anything reached through a link would land outside the output
  // folder.
  fs::create_directory(dir_.path() / "outside");
  const std::string victim = (dir_.path() / "outside/victim.sh").string();
  WriteFile(victim, "victim");
  // sub is a folder link to outside; link.sh and dangling.sh are file links, one to an existing
  // file and one to a missing file.
  fs::create_directory_symlink("../outside", Out(u"sub"));
  fs::create_symlink("../outside/victim.sh", Out(u"link.sh"));
  fs::create_symlink("../outside/new.sh", Out(u"dangling.sh"));
  // mkfifo returns 0 on success; fifo.sh is a FIFO with the name of an entry.
  ASSERT_EQ(mkfifo(Out(u"fifo.sh").c_str(), 0600), 0);
  LegacyFixture fixture;
  fixture.entries = {{u"sub\\planted.sh", "planted", {}},
                     {u"sub\\deeper\\planted.sh", "planted", {}},
                     {u"link.sh", "overwritten", {}},
                     {u"dangling.sh", "created", {}},
                     {u"fifo.sh", "blocked", {}},
                     {u"ok.txt", PatternBytes(300, 2), {}}};
  const LegacyDecodeResult result = Decode(fixture, "secret");
  EXPECT_EQ(result.kind, kOk);
  // Entries under sub, through either link and onto the FIFO are all listed, in entry order.
  EXPECT_EQ(result.notCreated, (std::vector<std::string>{Out(u"sub/planted.sh"), Out(u"sub/deeper/planted.sh"),
                                                         Out(u"link.sh"), Out(u"dangling.sh"), Out(u"fifo.sh")}));
  EXPECT_TRUE(ReadFile(Out(u"ok.txt")) == fixture.entries[5].data);
  // outside still holds only victim.sh with its old text: no planted.sh and no new.sh.
  EXPECT_EQ(PathsBelow(dir_.path() / "outside"), (std::set<std::string>{"victim.sh"}));
  EXPECT_EQ(ReadFile(victim), "victim");
  // The link and the FIFO are left in place, not replaced by regular files.
  EXPECT_TRUE(fs::is_symlink(Out(u"link.sh")));
  EXPECT_TRUE(fs::is_fifo(Out(u"fifo.sh")));
#endif
}

TEST_F(LegacyDecoderTest, DamagedContainersFailWithoutWriting) {
  // Nine entries need two directory blocks, so the plain layout is a 12-byte marker, a 4096-byte
  // header at 12, directory blocks at 4108 and 8204, then data.
  const LegacyFixture nine = WithSizes({10, 20, 30, 40, 50, 60, 70, 80, 4097});
  const std::string good = WriteLegacyContainer(nine);
  // Replaces only the header's 20-character count text; the rest of the container stays well
  // formed.
  auto withCount = [&](const std::u16string& count) {
    LegacyFixture f = nine;
    f.countField = count;
    return WriteLegacyContainer(f);
  };
  // In the cases, 4107 stops one byte short of the header's end, 4108 + 4096 + 100 cuts into the
  // second directory block, and 4108 + 2 * 4096 ends right after the directory.
  const struct {
    const char* what;
    std::string bytes;
    ResultKind kind;
  } cases[] = {
      {"empty", "", kNotContainer},
      {"marker only", good.substr(0, 12), kDamaged},
      {"header cut short", good.substr(0, 4107), kDamaged},
      {"classic marker", "7064345821" + good.substr(10), kNotContainer},
      {"marker text too long", good.substr(0, 10) + "1" + good.substr(11), kNotContainer},
      {"directory cut short", good.substr(0, 4108 + 4096 + 100), kDamaged},
      {"directory without data", good.substr(0, 4108 + 2 * 4096), kDamaged},
      {"count beyond the file", withCount(u"          2147483647"), kDamaged},
      {"count saturated", withCount(u"99999999999999999999"), kDamaged},
  };
  // A changed marker, including a '1' at byte 10 where the zero ended the text, gives
  // kNotContainer; a truncated container or a count too big for the file gives kDamaged, the
  // saturated count reading as 2147483647.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    WriteFile(Container(), c.bytes);
    EXPECT_EQ(DecodeFile("secret").kind, c.kind);
    // No events and no files, not even for entries whose data would be intact.
    EXPECT_TRUE(target_->kinds().empty());
    EXPECT_TRUE(PathsBelow(OutDir()).empty());
  }
  Reset();
  // With no container at all the result is kCannotRead, not kNotContainer.
  fs::remove(Container());
  EXPECT_EQ(DecodeFile("secret").kind, kCannotRead);
}

// Data cut off, or a size that runs past the end: the entries before it are restored exactly,
// the rest are listed as not created, and the decode still fails.
TEST_F(LegacyDecoderTest, ACutContainerRestoresTheEntriesBeforeTheCut) {
  // e8's 4097 bytes are padded to 4112, so cutting 16 bytes from the end leaves only 4096 of them.
  const LegacyFixture nine = WithSizes({10, 20, 30, 40, 50, 60, 70, 80, 4097});
  const std::string good = WriteLegacyContainer(nine);
  // Only entry 3's size field changes; its data and every later entry stay where they were.
  auto withSize = [&](std::uint64_t size) {
    LegacyFixture f = nine;
    f.entries[3].declaredSize = size;
    return WriteLegacyContainer(f);
  };
  // restored is how many leading entries must come back whole: 8 when e8 is cut, 3 when e3's size
  // runs past the end, including 2^64 - 1, which overflows when added to any nonzero offset.
  const struct {
    const char* what;
    std::string bytes;
    std::size_t restored;
  } cases[] = {
      {"last entry cut short", good.substr(0, good.size() - 16), 8},
      {"size beyond the file", withSize(1'000'000), 3},
      {"size of 2^64 - 1", withSize(~std::uint64_t{0}), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    WriteFile(Container(), c.bytes);
    const LegacyDecodeResult result = DecodeFile("secret");
    EXPECT_EQ(result.kind, kDamaged);
    std::set<std::string> restored;
    std::vector<std::string> notCreated;
    // Entries before the damaged one are expected on disk; that entry and every later one are
    // expected in notCreated.
    for (std::size_t j = 0; j < nine.entries.size(); ++j) {
      if (j < c.restored) {
        restored.insert(EntryName(j));
        EXPECT_TRUE(ReadFile(Out(nine.entries[j].name)) == nine.entries[j].data) << j;
      } else {
        notCreated.push_back(Out(nine.entries[j].name));
      }
    }
    // The damaged entry's partly written file must not remain.
    EXPECT_EQ(PathsBelow(OutDir()), restored);
    EXPECT_EQ(result.notCreated, notCreated);
  }
}

TEST_F(LegacyDecoderTest, ReadFaultsFailTheDecodeAndWriteFaultsLoseOnlyTheirFile) {
  const LegacyFixture fixture = WithSizes({10, 20, 30, 40, 50, 60, 70, 80, 9000, 5});
  WriteFile(Container(), WriteLegacyContainer(fixture));
  std::set<std::string> firstEight;
  // The first eight entries, and below them the same plus e9, which still decodes after a write
  // fault in e8.
  for (std::size_t j = 0; j < 8; ++j) firstEight.insert(EntryName(j));
  std::set<std::string> allButNinth = firstEight;
  allButNinth.insert("e9.bin");
  // Reads: marker, header, two directory blocks, one chunk for each small entry, three for e8.
  // Writes: one for each small entry, three for e8. Closes: the output files in order.
  const struct {
    const char* what;
    testing::FileOp op;
    // n is the 1-based count of operations of kind op as tallied above: read 4 is the second
    // directory block, read 14 is e8's second chunk, write 10 is e8's second write, close 9 closes
    // e8's file.
    int n;
    ResultKind kind;
    std::set<std::string> left;
    std::vector<std::string> notCreated;
  } cases[] = {
      {"second directory block", testing::FileOp::kRead, 4, kDamaged, {}, {}},
      {"inside the ninth entry", testing::FileOp::kRead, 14, kCannotRead, firstEight, {}},
      {"write inside the ninth entry", testing::FileOp::kWrite, 10, kOk, allButNinth, {"e8.bin"}},
      {"closing the ninth file", testing::FileOp::kClose, 9, kOk, allButNinth, {"e8.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // Wraps the real file system, so everything but the chosen fault behaves normally.
    testing::FaultInjectingFileSystem faulty(platform::RealFileSystem());
    faulty.FailNth(c.op, c.n);
    const LegacyDecodeResult result = DecodeFile("secret", kAll, {}, faulty);
    // Fired confirms the fault was actually reached, so each case tests what it names.
    EXPECT_TRUE(faulty.Fired());
    // A read fault fails the decode, kDamaged in the directory and kCannotRead in data, with
    // nothing listed; a write or close fault loses only e8 and decoding goes on to e9.
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(PathsBelow(OutDir()), c.left);  // a file that broke off is removed
    std::vector<std::string> notCreated;
    for (const auto& name : c.notCreated) notCreated.push_back(Out(Wide(name)));
    EXPECT_EQ(result.notCreated, notCreated);
    for (const auto& name : c.left) {
      // name.substr(1) of "e9.bin" is "9.bin", and stoul stops at the dot, giving index 9.
      EXPECT_TRUE(ReadFile(Out(Wide(name))) == fixture.entries[std::stoul(name.substr(1))].data) << name;
    }
  }
}

TEST_F(LegacyDecoderTest, AnExistingFileIsReplacedOnlyByAWholeOne) {
  const LegacyFixture fixture = WithSizes({10, 9000});
  // e1 already exists with "precious"; its 9000 bytes take more than one write.
  WriteFile(Out(u"e1.bin"), "precious");
  testing::FaultInjectingFileSystem faulty(platform::RealFileSystem());
  // Reads: marker, header, directory, e0's chunk, e1's first chunk; writes: e0's, then e1's.
  faulty.FailNth(testing::FileOp::kWrite, 2, platform::Error::kNoSpace);
  WriteFile(Container(), WriteLegacyContainer(fixture));
  const LegacyDecodeResult result = DecodeFile("secret", kAll, {}, faulty);
  EXPECT_TRUE(faulty.Fired());
  // A lost file does not fail the decode; it is listed instead.
  EXPECT_EQ(result.kind, kOk);
  EXPECT_EQ(result.notCreated, std::vector<std::string>{Out(u"e1.bin")});
  // The old contents survive the failed replacement, so the existing file was not truncated before
  // the new data was complete.
  EXPECT_EQ(ReadFile(Out(u"e1.bin")), "precious");
  EXPECT_EQ(PathsBelow(OutDir()), (std::set<std::string>{"e0.bin", "e1.bin"})) << "a temporary file was left";
}

}  // namespace
}  // namespace tvx
