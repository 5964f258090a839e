/*
 * Checks that StageFileAsZip packs one source into a single-item ZIP archive and that
 * ExtractStagedZip restores it, using the system zip and unzip commands as an independent writer
 * and reader. The Stage and Extract helpers wrap both calls and keep the returned flag and the
 * reported Error. Staging must pick a free archive name and never touch an existing file.
 * Extraction must replace its output only once the output is whole. The fault tests first count
 * the file-system calls of one good run, then fail each call in turn and check that no partial
 * file is left.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "platform/narrow_text.h"
#include "shrinking_source.h"
#include "staging/zip_staging.h"
#include "support/fault_injection.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;
using platform::Error;
using testing::FaultInjectingFileSystem;
using testing::FileOp;
using testing::PatternBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Runs a shell command (the standard zip tools) and returns its standard output.
std::string Shell(const std::string& command) {
  // Output is read until the end of the stream, and the command's exit status is not checked, so a
  // failing tool shows up as wrong or empty output in the comparison that follows.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A set compares without regard to order, and folders are listed by name as well.
std::set<std::string> FilesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  return names;
}

struct Staged {
  bool ok = false;
  Error reason = Error::kIo;  // kIo until the call has told
  StagedArchive archive{-1, -1, {}};
};

// Both out-parameters go straight into the call, and the bool it returns is stored in ok.
Staged Stage(platform::FileSystem& files, const std::string& source, const std::string& archive) {
  Staged s;
  s.ok = StageFileAsZip(files, source, archive, &s.archive, &s.reason);
  return s;
}

Staged Stage(const std::string& source, const std::string& archive) {
  return Stage(platform::RealFileSystem(), source, archive);
}

struct Extracted {
  bool ok = false;
  Error reason = Error::kIo;  // kIo until the call has told
};

Extracted Extract(platform::FileSystem& files, const std::string& archive, const std::string& output) {
  Extracted e;
  e.ok = ExtractStagedZip(files, archive, output, &e.reason);
  return e;
}

Extracted Extract(const std::string& archive, const std::string& output) {
  return Extract(platform::RealFileSystem(), archive, output);
}

TEST(StageFileAsZip, RoundTripsThroughAStandardReaderAndBack) {
  // 0 and the buffer edges; the large one spans many copy buffers.
  for (std::size_t size : {0u, 1u, 4096u, 4097u, 65536u, 300001u}) {
    TempDir dir;
    const std::string source = dir.File("in.txt");
    // Half repetitive so that deflate has work to do, half noise.
    const std::string bytes = std::string(size / 2, 'a') + PatternBytes(size - size / 2, size);
    WriteFile(source, bytes);

    // No file of that name exists yet, so the archive keeps the requested path.
    Staged s = Stage(source, dir.File("12345000.zip"));
    ASSERT_TRUE(s.ok) << size;
    EXPECT_EQ(s.archive.path, dir.File("12345000.zip"));
    EXPECT_EQ(s.archive.sourceSize, static_cast<std::int64_t>(size));
    EXPECT_EQ(s.archive.archiveSize, static_cast<std::int64_t>(fs::file_size(s.archive.path)));

    // An independent reader sees one deflated item named TVXFile with the file's exact bytes.
    EXPECT_EQ(Shell("unzip -Z1 " + s.archive.path), "TVXFile\n");
    // The method check is skipped for the empty source, so only its listing and its bytes are
    // compared.
    if (size > 0) {
      EXPECT_NE(Shell("unzip -Zv " + s.archive.path).find("deflated"), std::string::npos);
    }
    EXPECT_EQ(Shell("unzip -p " + s.archive.path + " TVXFile"), bytes) << size;

    const std::string restored = dir.File("restored.txt");
    ASSERT_TRUE(Extract(s.archive.path, restored).ok) << size;
    EXPECT_EQ(ReadFile(restored), bytes) << size;
    // Staging and extraction leave nothing else in the folder, such as a temporary file.
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"in.txt", "12345000.zip", "restored.txt"}));
  }
}

TEST(ExtractStagedZip, TheRestoredFileCarriesTheItemsTimeStampAndPrivacyUntilWhole) {
  TempDir dir;
  const std::string source = dir.File("in.txt");
  WriteFile(source, "dated");
  // 2013-05-07 09:03:04 local time, in whole even seconds (the archive keeps two-second steps).
  std::tm local{};
  local.tm_year = 113;
  local.tm_mon = 4;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 3;
  local.tm_sec = 4;
  local.tm_isdst = -1;
  // mktime reads the fields as local time, and because tm_isdst is -1 it settles daylight saving
  // itself.
  const std::int64_t when = static_cast<std::int64_t>(std::mktime(&local));
  ASSERT_EQ(platform::RealFileSystem().SetTimes(source, when), Error::kOk);
  Staged s = Stage(source, dir.File("a.zip"));
  ASSERT_TRUE(s.ok);
  // The staged archive is readable and writable by its owner only.
  EXPECT_EQ(platform::RealFileSystem().Stat(s.archive.path)->permissions, 0600u);
  const std::string restored = dir.File("restored.txt");
  ASSERT_TRUE(Extract(s.archive.path, restored).ok);
  const auto info = platform::RealFileSystem().Stat(restored);
  // The extracted file takes the item's stored time, not the time of extraction.
  EXPECT_EQ(info->modification_time, when);
  EXPECT_EQ(info->permissions, platform::NewFilePermissions());
}

TEST(StageFileAsZip, NeverReplacesAFileThatHasTheArchiveName) {
  TempDir dir;
  const std::string source = dir.File("in.txt");
  WriteFile(source, "hello hello hello");
  WriteFile(dir.File("12345000.zip"), "precious");
  WriteFile(dir.File("12345000-1.zip"), "precious too");

  Staged s = Stage(source, dir.File("12345000.zip"));
  ASSERT_TRUE(s.ok);
  // Both taken names are skipped, so the first free numbered name, ending in -2, is used.
  EXPECT_EQ(s.archive.path, dir.File("12345000-2.zip"));
  EXPECT_EQ(ReadFile(dir.File("12345000.zip")), "precious");
  EXPECT_EQ(ReadFile(dir.File("12345000-1.zip")), "precious too");
  EXPECT_EQ(Shell("unzip -p " + s.archive.path + " TVXFile"), "hello hello hello");
}

TEST(StageFileAsZip, HandlesNarrowChineseNames) {
  TempDir dir;
  const std::string sourceUtf8 = dir.File("报告.txt");
  WriteFile(sourceUtf8, "内容");
  // The three paths are passed in the narrow encoding, while the checks look the files up by their
  // UTF-8 names, so both spellings must reach the same file.
  const std::string source = *platform::Utf8ToNarrow(sourceUtf8);
  const std::string archive = *platform::Utf8ToNarrow(dir.File("临时.zip"));
  const std::string output = *platform::Utf8ToNarrow(dir.File("还原.txt"));

  Staged s = Stage(source, archive);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.archive.path, archive);
  EXPECT_TRUE(fs::exists(dir.File("临时.zip")));
  ASSERT_TRUE(Extract(archive, output).ok);
  EXPECT_EQ(ReadFile(dir.File("还原.txt")), "内容");
}

// Every file-system call of a staging is made to fail in turn: each run either succeeds with a
// correct archive or fails with no archive left and the existing files untouched.
TEST(StageFileAsZip, AnyFailedFileOperationLeavesNoArchive) {
  TempDir dir;
  const std::string source = dir.File("in.txt");
  const std::string bytes = PatternBytes(600000);
  WriteFile(source, bytes);
  WriteFile(dir.File("1.zip"), "precious");
  FaultInjectingFileSystem faulty(platform::RealFileSystem());
  // A first run with FailNth at 0 must succeed, and its Count gives the number of calls that the
  // loop then fails one by one.
  faulty.FailNth(FileOp::kAny, 0);
  ASSERT_TRUE(Stage(faulty, source, dir.File("1.zip")).ok);
  const std::int64_t calls = faulty.Count();
  ASSERT_GT(calls, 5);
  // That run had to avoid 1.zip and so wrote its archive under the next numbered name. Removing it
  // brings the folder back to its two files, so every later run starts alike.
  fs::remove(dir.File("1-1.zip"));

  int failures = 0;
  for (std::int64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    // kNoSpace is what the failed call reports, so it can be told apart from a reason the staging
    // sets itself.
    faulty.FailNth(FileOp::kAny, n, Error::kNoSpace);
    Staged s = Stage(faulty, source, dir.File("1.zip"));
    // The file with the requested name survives every run.
    EXPECT_EQ(ReadFile(dir.File("1.zip")), "precious");
    if (s.ok) {
      EXPECT_EQ(Shell("unzip -p " + s.archive.path + " TVXFile"), bytes);
      // A good archive is removed so that the folder check below and the next run see only the two
      // files.
      fs::remove(s.archive.path);
    } else {
      ++failures;
      EXPECT_EQ(s.reason, Error::kNoSpace);  // the failed call's reason comes through
    }
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"in.txt", "1.zip"}));
  }
  // At least four of the failed calls must end the staging, so the walk cannot pass with every
  // fault ignored.
  EXPECT_GT(failures, 3);
}

TEST(StageFileAsZip, ASourceThatEndsBeforeItsMeasuredSizeFails) {
  TempDir dir;
  const std::string source = dir.File("in.txt");
  WriteFile(source, PatternBytes(200000));
  // Reads of in.txt report 100 more bytes than are there: 200100 are measured, but only 200000 can
  // be read.
  testing::ShrinkingSourceFileSystem shrinking("in.txt", 100);

  Staged s = Stage(shrinking, source, dir.File("1.zip"));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.reason, Error::kOk);  // no call failed: the source is at fault
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"in.txt"});
}

TEST(StageFileAsZip, FailsForAMissingSourceOrAnUnwritableFolder) {
  TempDir dir;
  Staged s = Stage(dir.File("missing.txt"), dir.File("1.zip"));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.reason, Error::kNotFound);
  // No archive is made when the source cannot be opened.
  EXPECT_TRUE(FilesIn(dir).empty());

  WriteFile(dir.File("in.txt"), "x");
  s = Stage(dir.File("in.txt"), dir.File("no-such-folder/1.zip"));
  EXPECT_FALSE(s.ok);
  // A missing target folder is also reported as kNotFound, and nothing is left beside the source.
  EXPECT_EQ(s.reason, Error::kNotFound);
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"in.txt"});
}

TEST(ExtractStagedZip, ReadsArchivesOfOtherZipTools) {
  TempDir dir;
  const std::string first = PatternBytes(10000, 3) + std::string(20000, 'z');
  WriteFile(dir.File("first.bin"), first);
  // This second item is in every archive below, yet the output must equal the first file alone, so
  // extraction takes only the first item.
  WriteFile(dir.File("second.bin"), "second item, never extracted");
  const std::string d = dir.path().string();
  struct Case {
    const char* what;
    std::string command;
  };
  const Case cases[] = {
      {"stored", "cd " + d + " && zip -q -0 stored.zip first.bin second.bin"},
      {"deflated", "cd " + d + " && zip -q -9 deflated.zip first.bin second.bin"},
      // Streamed from a pipe: the sizes follow the data in a data descriptor.
      {"streamed", "cd " + d + " && cat first.bin | zip -q streamed.zip -"},
  };
  for (const Case& c : cases) {
    // Status 0 means the zip command made the archive. The case name is also the archive's file
    // name.
    ASSERT_EQ(std::system(c.command.c_str()), 0) << c.what;
    const std::string archive = dir.File(std::string(c.what) + ".zip");
    const std::string out = dir.File(std::string("out-") + c.what);
    ASSERT_TRUE(Extract(archive, out).ok) << c.what;
    EXPECT_EQ(ReadFile(out), first) << c.what;
  }
}

TEST(ExtractStagedZip, CreatesMissingFoldersAndReplacesAnExistingOutput) {
  TempDir dir;
  WriteFile(dir.File("in.txt"), "new content");
  ASSERT_TRUE(Stage(dir.File("in.txt"), dir.File("a.zip")).ok);

  // Both folders, x and y, are made on the way.
  ASSERT_TRUE(Extract(dir.File("a.zip"), dir.File("x/y/out.txt")).ok);
  EXPECT_EQ(ReadFile(dir.File("x/y/out.txt")), "new content");

  // The old content is longer than the new, so an output overwritten in place without being cut
  // short would keep a tail and fail the check.
  WriteFile(dir.File("old.txt"), "a much longer old content that must vanish");
  ASSERT_TRUE(Extract(dir.File("a.zip"), dir.File("old.txt")).ok);
  EXPECT_EQ(ReadFile(dir.File("old.txt")), "new content");
}

TEST(ExtractStagedZip, FailsWithoutTouchingTheOutput) {
  TempDir dir;
  const std::string bytes = PatternBytes(50000);
  WriteFile(dir.File("in.txt"), bytes);
  ASSERT_TRUE(Stage(dir.File("in.txt"), dir.File("good.zip")).ok);
  const std::string good = ReadFile(dir.File("good.zip"));

  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x5A);  // inside the data
  // The central directory claims more bytes than the data holds.
  std::string truncated = good.substr(0, 60) + good.substr(good.size() - 100);
  const std::string emptyArchive("PK\x05\x06" + std::string(18, '\0'), 22);
  struct Case {
    const char* what;
    std::string archive;
  };
  const Case cases[] = {
      {"not a ZIP archive", "plain text, no archive at all"},
      {"an empty file", ""},
      {"an archive without items", emptyArchive},
      {"damaged data", flipped},
      {"cut short", good.substr(0, good.size() / 2)},
      {"data cut out", truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each damaged archive is tried twice: once for an output that does not exist yet and once for
    // one that does.
    WriteFile(dir.File("bad.zip"), c.archive);
    Extracted e = Extract(dir.File("bad.zip"), dir.File("new.txt"));
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.reason, Error::kOk);  // the archive is at fault, not the file system
    EXPECT_FALSE(fs::exists(dir.File("new.txt")));
    // kept.txt is written again for each case, so its check reflects only this failed extraction.
    WriteFile(dir.File("kept.txt"), "kept");
    e = Extract(dir.File("bad.zip"), dir.File("kept.txt"));
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.reason, Error::kOk);
    EXPECT_EQ(ReadFile(dir.File("kept.txt")), "kept");
    // A failed extraction leaves no temporary or partial file behind.
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"in.txt", "good.zip", "bad.zip", "kept.txt"}));
  }
  Extracted missing = Extract(dir.File("missing.zip"), dir.File("new.txt"));
  EXPECT_FALSE(missing.ok);
  // A missing archive, unlike a bad one, is a file-system failure and carries its reason.
  EXPECT_EQ(missing.reason, Error::kNotFound);
  EXPECT_FALSE(fs::exists(dir.File("new.txt")));
}

TEST(ExtractStagedZip, AnyFailedFileOperationLeavesTheOutputAlone) {
  TempDir dir;
  const std::string bytes = PatternBytes(300000);
  WriteFile(dir.File("in.txt"), bytes);
  ASSERT_TRUE(Stage(dir.File("in.txt"), dir.File("a.zip")).ok);
  FaultInjectingFileSystem faulty(platform::RealFileSystem());
  // The counting run must succeed, and its Count sets how many calls the loop fails.
  faulty.FailNth(FileOp::kAny, 0);
  ASSERT_TRUE(Extract(faulty, dir.File("a.zip"), dir.File("out.txt")).ok);
  const std::int64_t calls = faulty.Count();

  int failures = 0;
  for (std::int64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    // The output is reset to "old" before each run, so a failure can be checked as leaving it
    // untouched and a success as replacing it whole.
    WriteFile(dir.File("out.txt"), "old");
    faulty.FailNth(FileOp::kAny, n, Error::kNoSpace);
    Extracted e = Extract(faulty, dir.File("a.zip"), dir.File("out.txt"));
    if (e.ok) {
      EXPECT_EQ(ReadFile(dir.File("out.txt")), bytes);
    } else {
      ++failures;
      EXPECT_EQ(e.reason, Error::kNoSpace);  // the failed call's reason comes through
      EXPECT_EQ(ReadFile(dir.File("out.txt")), "old");
    }
    // Neither outcome leaves an extra file in the folder.
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"in.txt", "a.zip", "out.txt"}));
  }
  // Several of the failed calls must end the extraction rather than being absorbed.
  EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace tvx
