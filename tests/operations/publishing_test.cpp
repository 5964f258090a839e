// How every format's outputs come to their names: never under another entry's name, given their
// attributes through the open file, and never over a file that appeared while they were written.
// Each case runs both ways an output is made: as a file without a name (the real file system's
// own) and under a temporary name (where the file system has no such files).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "engine/container_operations.h"
#include "engine/sealed/encrypt.h"
#include "operations_fixture.h"
#include "platform/file_system_wrapper.h"
#include "platform/path.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr KdfCost kCheapCost{1, 8};

// The real file system, with files without a name or without them, noting every attribute set
// by name and, when asked, planting a file at an output's name just after the output was opened.
class WatchedFileSystem final : public platform::FileSystemWrapper {
 public:
  WatchedFileSystem(bool unnamed, std::string intrudeAt = {})
      : FileSystemWrapper(platform::RealFileSystem()), unnamed_(unnamed), intrudeAt_(std::move(intrudeAt)) {}

  std::unique_ptr<platform::File> CreateUnnamedBelow(const std::string& root, const std::string& relative,
                                                     platform::Error* error, std::size_t buffer) override {
    if (!unnamed_) return FileSystemWrapper::CreateUnnamedBelow(root, relative, error, buffer);
    auto file = target().CreateUnnamedBelow(root, relative, error, buffer);
    if (file) Intrude(platform::JoinPath(root, relative));
    return file;
  }
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer) override {
    auto file = target().CreateNew(path, error, buffer);
    const std::string name = platform::LastComponent(path);
    if (file && name.starts_with(".") && name.find(".tvx-part") != std::string::npos) {
      Intrude(platform::JoinPath(platform::FolderPart(path), name.substr(1, name.find(".tvx-part") - 1)));
    }
    return file;
  }
  platform::Error SetPermissions(const std::string& path, std::uint32_t permissions) override {
    Note(path);
    return target().SetPermissions(path, permissions);
  }
  platform::Error SetTimes(const std::string& path, std::int64_t seconds) override {
    Note(path);
    return target().SetTimes(path, seconds);
  }
  platform::Error SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) override {
    Note(path);
    return target().SetOwner(path, owner, group);
  }

  // The files (not folders) given an attribute by name.
  std::vector<std::string> byName;

 private:
  void Intrude(const std::string& finalPath) {
    if (intrudeAt_.empty() || platform::LastComponent(finalPath) != intrudeAt_) return;
    std::ofstream(finalPath, std::ios::binary) << "intruder";
  }
  void Note(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!platform::IsDirectory(target(), path)) byName.push_back(path);
  }

  bool unnamed_;
  std::string intrudeAt_;
  std::mutex mutex_;
};

enum class Format { kClassic, kSealed };

class PublishingTest : public OperationsTest {
 protected:
  Result Encrypt(platform::FileSystem& fs, Format format, const std::vector<std::string>& paths,
                 const std::string& out) {
    std::vector<EncryptSource> sources;
    for (const std::string& path : paths) sources.push_back({path, 0});
    if (format == Format::kSealed) {
      return EncryptSealed(Context(fs, NoProgress()), sources, out, kPassword, {false, kCheapCost});
    }
    return EncryptFiles(Context(fs, NoProgress()), sources, out, CompressionMode::kStore, kPassword);
  }
};

const Format kFormats[] = {Format::kClassic, Format::kSealed};
const char* Name(Format format) { return format == Format::kClassic ? "classic" : "sealed"; }

// A sealed folder holding both a file and one named as that file's temporary file once was: each
// comes back with its own bytes.
TEST_F(PublishingTest, AnEntryNamedLikeAnotherEntrysTemporaryFileKeepsItsOwnBytes) {
  const std::map<std::string, std::string> files = {
      {"f", "the bytes of f"}, {".f.tvx-part", "the bytes of the other"}, {".f.tvx-part1", "a third"}};
  fs::create_directory(dir.path() / "src");
  for (const auto& [name, bytes] : files) MakeFile("src/" + name, bytes);
  const std::string box = PathOf("box.code");
  ASSERT_EQ(Encrypt(platform::RealFileSystem(), Format::kSealed, {PathOf("src")}, box), Result());
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const std::string out = PathOf(unnamed ? "out-unnamed" : "out-named");
    fs::create_directory(out);
    WatchedFileSystem watched(unnamed);
    DecryptReport report;
    ASSERT_EQ(DecryptContainer(Context(watched, NoProgress()), box, out, kPassword, {}, &report), Result());
    EXPECT_TRUE(report.notWritten.empty());
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : files) expected["src/" + name] = bytes;
    EXPECT_EQ(FilesBelow(out), expected);
  }
}

// Every file written, whatever the format and the operation, gets its permissions, owner and time
// through the open file: nothing is set by name, where another file may stand meanwhile. What
// they end with is what they had before: a restored file the permissions a new file gets, a
// rewritten container the old one's.
TEST_F(PublishingTest, NoOutputFileIsGivenItsAttributesByName) {
  const std::string a = MakeFile("a.txt", "alpha");
  const std::string b = MakeFile("b.txt", "bravo");
  for (Format format : kFormats) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(Name(format)) + (unnamed ? " unnamed" : " named"));
      const std::string tag = std::string(Name(format)) + (unnamed ? "-u" : "-n");
      WatchedFileSystem watched(unnamed);
      const std::string box = PathOf(tag + ".code");
      ASSERT_EQ(Encrypt(watched, format, {a, b}, box), Result());
      const std::string out = PathOf("out-" + tag);
      fs::create_directory(out);
      ASSERT_EQ(DecryptContainer(Context(watched, NoProgress()), box, out, kPassword, {}, nullptr), Result());
#ifndef _WIN32
      ASSERT_EQ(::chmod(box.c_str(), 0640), 0);
#endif
      ASSERT_EQ(DeleteEntries(Context(watched, NoProgress()), box, kPassword, {0}, nullptr), Result());
      EXPECT_EQ(watched.byName, std::vector<std::string>{});
#ifndef _WIN32
      struct stat st;
      ASSERT_EQ(::stat(box.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u) << "the rewritten container keeps its permissions";
      ASSERT_EQ(::stat(platform::JoinPath(out, "b.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, platform::NewFilePermissions());
#endif
    }
  }
}

// A container whose name is taken while it is written is not written: the file that appeared
// stays, and nothing else is left.
TEST_F(PublishingTest, AContainerWhoseNameAppearsMeanwhileKeepsTheFileThatAppeared) {
  const std::string a = MakeFile("a.txt", "alpha");
  for (Format format : kFormats) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(Name(format)) + (unnamed ? " unnamed" : " named"));
      const std::string folder = PathOf(std::string("out-") + Name(format) + (unnamed ? "-u" : "-n"));
      fs::create_directory(folder);
      const std::string box = platform::JoinPath(folder, "box.code");
      WatchedFileSystem watched(unnamed, "box.code");
      const Result result = Encrypt(watched, format, {a}, box);
      EXPECT_EQ(result.kind(), ResultKind::kCannotWrite);
      EXPECT_EQ(result.path(), box);
      EXPECT_EQ(FilesBelow(folder), (std::map<std::string, std::string>{{"box.code", "intruder"}}));
    }
  }
}

// An entry whose file appears in the output folder while the run goes on is not restored; the
// file that appeared stays and the other entries are restored.
TEST_F(PublishingTest, AnEntryWhoseFileAppearsMeanwhileIsNotWrittenAndTheOthersAre) {
  const std::string a = MakeFile("a.txt", "alpha");
  const std::string b = MakeFile("b.txt", "bravo");
  for (Format format : kFormats) {
    const std::string box = PathOf(std::string(Name(format)) + ".code");
    ASSERT_EQ(Encrypt(platform::RealFileSystem(), format, {a, b}, box), Result());
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(Name(format)) + (unnamed ? " unnamed" : " named"));
      const std::string out = PathOf(std::string("out-") + Name(format) + (unnamed ? "-u" : "-n"));
      fs::create_directory(out);
      WatchedFileSystem watched(unnamed, "b.txt");
      DecryptReport report;
      ASSERT_EQ(DecryptContainer(Context(watched, NoProgress()), box, out, kPassword, {}, &report), Result());
      EXPECT_EQ(report.written, 1);
      ASSERT_EQ(report.notWritten.size(), 1u);
      EXPECT_EQ(report.notWritten[0].path, platform::JoinPath(out, "b.txt"));
      EXPECT_EQ(report.notWritten[0].why.kind(), ResultKind::kCannotWrite);
      EXPECT_EQ(FilesBelow(out), (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"b.txt", "intruder"}}));
    }
  }
}

// A sealed run holds only its first whole files open; the later ones wait under temporary names
// until every entry is authenticated. They too come out whole, never over a file that appeared
// meanwhile, and leave no temporary file.
TEST_F(PublishingTest, ASealedRunOfManyFilesPublishesThoseSetAsideAsWell) {
  fs::create_directory(dir.path() / "many");
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(i);
    expected["many/" + name] = PatternBytes(100 + i, i);
    MakeFile("many/" + name, expected["many/" + name]);
  }
  const std::string box = PathOf("many.code");
  ASSERT_EQ(Encrypt(platform::RealFileSystem(), Format::kSealed, {PathOf("many")}, box), Result());
  expected["many/f35"] = "intruder";
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    const std::string out = PathOf(unnamed ? "out-u" : "out-n");
    fs::create_directory(out);
    WatchedFileSystem watched(unnamed, "f35");
    DecryptReport report;
    ASSERT_EQ(DecryptContainer(Context(watched, NoProgress()), box, out, kPassword, {}, &report), Result());
    ASSERT_EQ(report.notWritten.size(), 1u);
    EXPECT_EQ(platform::LastComponent(report.notWritten[0].path), "f35");
    EXPECT_EQ(FilesBelow(out), expected);
  }
}

}  // namespace
}  // namespace tvx::testing
