// Every file operation of encrypt, decrypt and legacy decoding is made to fail in turn. Each
// fault must end in a reported failure that names the file whose operation failed (or, where the
// fault cannot matter, in a result that is exactly right), and nothing but the container or the
// restored files may be left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/container_operations.h"
#include "engine/classic/encrypt.h"
#include "engine/legacy/decoder.h"
#include "legacy/legacy_writer.h"
#include "support/fault_injection.h"
#include "support/plain_context.h"
#include "support/result_printing.h"
#include "support/temporary_names.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using testing::PatternBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using testing::FaultInjectingFileSystem;
using testing::FileOp;
using enum ResultKind;

constexpr char kPassword[] = "walk-the-faults";

// Names of the files directly in `folder`.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FaultWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.path() / "src");
    // A compressible text, an already compressed type and an empty file: compressed, plain and
    // zero-length entries.
    sources_ = {{"notes.txt", std::string(20000, 'a') + PatternBytes(3000)},
                {"photo.jpg", PatternBytes(9000)},
                {"empty.txt", ""}};
    for (const auto& [name, bytes] : sources_) WriteFile(Src(name), bytes);
  }

  std::string Src(const std::string& name) const { return (dir_.path() / "src" / name).string(); }

  std::vector<EncryptSource> Sources() const {
    std::vector<EncryptSource> out;
    for (const auto& [name, bytes] : sources_) out.push_back({Src(name), 7});
    return out;
  }

  // True when `folder` holds exactly the source files with their exact bytes.
  bool HoldsTheSources(const std::filesystem::path& folder) const {
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : sources_) {
      if (ReadFile((folder / name).string()) != bytes || !std::filesystem::exists(folder / name)) return false;
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    return FilesIn(folder) == expected;
  }

  // How many entries the container decrypts to (without faults), when each is exactly its
  // source; -1 otherwise.
  int ExactEntries(const std::string& container) {
    std::filesystem::path check = dir_.path() / "check";
    std::filesystem::remove_all(check);
    std::filesystem::create_directory(check);
    DecryptReport report;
    if (!DecryptContainer(testing::PlainContext(platform::RealFileSystem()), container, check.string(), kPassword, {}, &report).ok()) return -1;
    const std::int32_t count = report.notWritten.empty() ? report.written : -1;
    for (const auto& [name, bytes] : sources_) {
      if (std::filesystem::exists(check / name) && ReadFile((check / name).string()) != bytes) return -1;
    }
    return count == static_cast<std::int32_t>(FilesIn(check).size()) ? count : -1;
  }

  TempDir dir_;
  std::vector<std::pair<std::string, std::string>> sources_;
};

TEST_F(FaultWalkTest, EncryptWithCompression) {
  const std::string out = dir_.File("out.code");
  FaultInjectingFileSystem fs(platform::RealFileSystem());
  ASSERT_EQ(EncryptFiles(testing::PlainContext(fs), Sources(), out, CompressionMode::kZip, kPassword), Result());
  const std::int64_t operations = fs.Count();
  ASSERT_GT(operations, 20);

  int failures = 0;
  int leftOut = 0;  // a plain source is opened once, when it is packed: a failed open leaves it out
  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    fs.FailNth(FileOp::kAny, n);
    const Result result = EncryptFiles(testing::PlainContext(fs), Sources(), out, CompressionMode::kZip, kPassword);
    EXPECT_TRUE(fs.Fired());
    if (!result.ok()) {
      ++failures;
      // The failure concerns the file whose operation failed: the output or a source.
      switch (result.kind()) {
        case kCannotRead:
        case kCannotCreate:
        case kCannotWrite:
          EXPECT_TRUE(testing::IsFileOrItsTemporary(fs.FiredPath(), result.path()))
              << result.path() << " / " << fs.FiredPath();
          break;
        default:
          ADD_FAILURE() << "unexpected result " << ::testing::PrintToString(result);
      }
    } else {
      // A source that cannot be opened while the sources are measured, or a plain one when it
      // is packed, is left out of the container by design (the callers check their files
      // first); everything else must be whole.
      int entries = ExactEntries(out);
      if (entries == 2) {
        ++leftOut;
        EXPECT_EQ(fs.FiredKind(), FileOp::kOpen) << "a source went missing after the first pass";
        EXPECT_TRUE(fs.FiredPath().starts_with((dir_.path() / "src").string())) << fs.FiredPath();
      } else {
        EXPECT_EQ(entries, 3) << "reported success with a damaged container";
      }
    }
    // Nothing but the container is ever made: no packed copy beside the sources or the output.
    EXPECT_EQ(FilesIn(dir_.path() / "src"), (std::vector<std::string>{"empty.txt", "notes.txt", "photo.jpg"}));
    for (const std::string& name : FilesIn(dir_.path())) {
      EXPECT_TRUE(name == "src" || name == "check" || name == "out.code") << name;
    }
  }
  // Most failed operations fail the run; the rest are opens of a source, which leave it out.
  EXPECT_GT(failures + leftOut, operations / 2);
}

TEST_F(FaultWalkTest, DecryptOfCompressedEntries) {
  const std::string box = dir_.File("box.code");
  ASSERT_EQ(EncryptFiles(testing::PlainContext(platform::RealFileSystem()), Sources(), box, CompressionMode::kZip, kPassword), Result());
  const std::filesystem::path out = dir_.path() / "out";

  FaultInjectingFileSystem fs(platform::RealFileSystem());
  std::filesystem::create_directory(out);
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(testing::PlainContext(fs), box, out.string(), kPassword, {}, &report), Result());
  ASSERT_EQ(report.written, 3);
  const std::int64_t operations = fs.Count();

  int failures = 0;
  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    fs.FailNth(FileOp::kAny, n);
    report = DecryptReport();
    const Result result = DecryptContainer(testing::PlainContext(fs), box, out.string(), kPassword, {}, &report);
    EXPECT_TRUE(fs.Fired());
    if (!result.ok()) {
      ++failures;
      switch (result.kind()) {
        case kDamaged:
          // Reading the container, or an archive that came back wrong from a failed read.
          EXPECT_TRUE(fs.FiredKind() == FileOp::kRead || fs.FiredPath() == box) << fs.FiredPath();
          break;
        case kCannotRead:
          EXPECT_EQ(result.path(), box);
          break;
        case kCannotCreate:
        case kCannotWrite:
          // The restored file, or its temporary name beside it.
          EXPECT_TRUE(testing::IsFileOrItsTemporary(fs.FiredPath(), result.path()))
              << result.path() << " / " << fs.FiredPath();
          break;
        default:
          ADD_FAILURE() << "unexpected result " << ::testing::PrintToString(result);
      }
    } else if (report.notWritten.empty()) {
      EXPECT_EQ(report.written, 3);
      EXPECT_TRUE(HoldsTheSources(out)) << "reported success with wrong files";
    } else {
      // One entry could not be written: it is named, with the file whose operation failed, and the
      // others are whole.
      ++failures;
      ASSERT_EQ(report.notWritten.size(), 1u);
      EXPECT_EQ(report.written, 2);
      const auto& missed = report.notWritten[0];
      EXPECT_TRUE(testing::IsFileOrItsTemporary(fs.FiredPath(), missed.path) ||
                  testing::IsFileOrItsTemporary(fs.FiredPath(), missed.why.path()))
          << missed.path << " / " << fs.FiredPath();
      EXPECT_FALSE(std::filesystem::exists(missed.path));
    }
    // Nothing but the restored files, whole.
    for (const std::string& name : FilesIn(out)) EXPECT_FALSE(name.starts_with(".")) << name;
  }
  EXPECT_GT(failures, operations / 2);
}

TEST_F(FaultWalkTest, LegacyDecode) {
  testing::LegacyFixture fixture;
  fixture.password = kPassword;
  fixture.entries = {{u"a\\one.txt", PatternBytes(5000), {}}, {u"two.bin", PatternBytes(9000, 2), {}}, {u"zero", "", {}}};
  const std::string box = dir_.File("old.code");
  WriteFile(box, testing::WriteLegacyContainer(fixture));
  const std::filesystem::path out = dir_.path() / "legacy-out";
  FaultInjectingFileSystem fs(platform::RealFileSystem());
  std::vector<std::string> notCreated;
  auto decode = [&] {
    OverwriteMode mode = OverwriteMode::kAll;
    notCreated.clear();
    return DecodeLegacyContainer(testing::PlainContext(fs), box, out.string() + "/", kPassword, mode, nullptr, &notCreated);
  };
  auto exact = [&] {
    return ReadFile((out / "a" / "one.txt").string()) == fixture.entries[0].data &&
           ReadFile((out / "two.bin").string()) == fixture.entries[1].data &&
           std::filesystem::exists(out / "zero") && std::filesystem::file_size(out / "zero") == 0;
  };

  std::filesystem::create_directory(out);
  ASSERT_EQ(decode(), Result());
  ASSERT_TRUE(exact());
  const std::int64_t operations = fs.Count();

  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    fs.FailNth(FileOp::kAny, n);
    const Result result = decode();
    EXPECT_TRUE(fs.Fired());
    if (result.ok() && notCreated.empty()) {
      // A success must be exact unless it names the files it could not write.
      EXPECT_TRUE(exact()) << "reported success with wrong files";
    } else if (result.ok()) {
      // What was not written is the file whose operation failed, or one inside a folder that
      // could not be made.
      ASSERT_EQ(notCreated.size(), 1u);
      EXPECT_TRUE(notCreated[0].starts_with(fs.FiredPath()) || testing::IsFileOrItsTemporary(fs.FiredPath(), notCreated[0]))
          << notCreated[0] << " / " << fs.FiredPath();
    } else {
      // Only the container's own operations fail the whole decode.
      EXPECT_EQ(fs.FiredPath(), box);
      EXPECT_EQ(result.path(), box);
    }
  }
}

}  // namespace
}  // namespace tvx
