// Every file operation of encrypt, decrypt and legacy decoding is made to fail in turn. Each
// fault must end in a reported failure (or, where the fault cannot matter, in a result that is
// exactly right), and no temporary archive may stay behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/decrypt_container.h"
#include "engine/encrypt_files.h"
#include "engine/legacy_decoder.h"
#include "engine/list_container.h"
#include "legacy/legacy_writer.h"
#include "platform/fault_injection.h"
#include "support/recording_target.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using testing::PatternBytes;
using testing::ReadFile;
using testing::RecordingTarget;
using testing::TempDir;
using testing::WriteFile;

constexpr char kPassword[] = "walk-the-faults";

// Names of the files directly in `folder`.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HasZip(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".zip"); });
}

class FaultWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.path() / "src");
    // A compressible text, an already compressed type and an empty file: staging, plain and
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
    platform::ScopedFileSystem real(platform::RealFileSystem());
    std::filesystem::path check = dir_.path() / "check";
    std::filesystem::remove_all(check);
    std::filesystem::create_directory(check);
    std::int32_t count = DecryptContainer(container, check.string(), kPassword, {}, nullptr);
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
  platform::FaultInjectingFileSystem fs(platform::RealFileSystem());
  platform::ScopedFileSystem scoped(fs);
  ASSERT_EQ(EncryptFiles(Sources(), out, 2, kPassword, nullptr, nullptr), 0);
  const std::int64_t operations = fs.Count();
  ASSERT_GT(operations, 20);

  int failures = 0;
  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    fs.FailNth(platform::FileOp::kAny, n);
    RecordingTarget seen;
    std::string message;
    std::int32_t result = EncryptFiles(Sources(), out, 2, kPassword, &seen, &message);
    EXPECT_TRUE(fs.Fired());
    auto codes = seen.codes();
    if (result < 0) {
      ++failures;
      ASSERT_FALSE(codes.empty());
      EXPECT_EQ(codes.back(), JN_FAILED);
      EXPECT_EQ(std::count(codes.begin(), codes.end(), JN_SUCCEEDED), 0);
    } else {
      EXPECT_EQ(codes.back(), JN_SUCCEEDED);
      // A source that cannot be opened while the sources are measured is left out of the
      // container by design (the callers check their files first); everything else must be whole.
      int entries = ExactEntries(out);
      if (entries == 2) {
        EXPECT_LE(n, 6) << "a source went missing after the first pass";
      } else {
        EXPECT_EQ(entries, 3) << "reported success with a damaged container";
      }
    }
    // Only the failed removal of an archive may leave it, and then the job failed and says so.
    for (const std::string& name : FilesIn(dir_.path() / "src")) {
      if (!name.ends_with(".zip")) continue;
      EXPECT_EQ(fs.FiredKind(), platform::FileOp::kRemove) << "a staged archive was left behind";
      EXPECT_LT(result, 0) << "a staged archive was left behind after a success";
      EXPECT_NE(message.find(name), std::string::npos) << message;
      std::filesystem::remove(dir_.path() / "src" / name);
    }
  }
  EXPECT_GT(failures, operations / 2);
}

TEST_F(FaultWalkTest, DecryptOfCompressedEntries) {
  const std::string box = dir_.File("box.code");
  ASSERT_EQ(EncryptFiles(Sources(), box, 2, kPassword, nullptr, nullptr), 0);
  const std::filesystem::path out = dir_.path() / "out";

  platform::FaultInjectingFileSystem fs(platform::RealFileSystem());
  platform::ScopedFileSystem scoped(fs);
  std::filesystem::create_directory(out);
  ASSERT_EQ(DecryptContainer(box, out.string(), kPassword, {}, nullptr), 3);
  const std::int64_t operations = fs.Count();

  int failures = 0;
  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    fs.FailNth(platform::FileOp::kAny, n);
    std::int32_t result = DecryptContainer(box, out.string(), kPassword, {}, nullptr);
    EXPECT_TRUE(fs.Fired());
    if (result < 0) {
      ++failures;
      EXPECT_EQ(result, -1);
    } else {
      EXPECT_EQ(result, 3);
      EXPECT_TRUE(HoldsTheSources(out)) << "reported success with wrong files";
    }
    // Only the failed removal of the archive itself may leave it, and then decryption failed.
    if (HasZip(FilesIn(out))) {
      EXPECT_EQ(fs.FiredKind(), platform::FileOp::kRemove) << "a staged archive was left behind";
      EXPECT_EQ(result, -1);
    }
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
  auto decode = [&](RecordingTarget* seen) {
    int mode = kOverwriteAll;
    return DecodeLegacyContainer(box, out.string() + "/", kPassword, mode, nullptr, seen);
  };
  auto exact = [&] {
    return ReadFile((out / "a" / "one.txt").string()) == fixture.entries[0].data &&
           ReadFile((out / "two.bin").string()) == fixture.entries[1].data &&
           std::filesystem::exists(out / "zero") && std::filesystem::file_size(out / "zero") == 0;
  };

  platform::FaultInjectingFileSystem fs(platform::RealFileSystem());
  platform::ScopedFileSystem scoped(fs);
  std::filesystem::create_directory(out);
  ASSERT_EQ(decode(nullptr).code, JN_SUCCEEDED);
  ASSERT_TRUE(exact());
  const std::int64_t operations = fs.Count();

  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    fs.FailNth(platform::FileOp::kAny, n);
    RecordingTarget seen;
    LegacyDecodeResult result = decode(&seen);
    EXPECT_TRUE(fs.Fired());
    EXPECT_EQ(seen.codes().back(), result.code);
    // A success must be exact unless it names the files it could not write.
    if (result.code == JN_SUCCEEDED && result.notCreated.empty()) {
      EXPECT_TRUE(exact()) << "reported success with wrong files";
    } else if (result.code != JN_SUCCEEDED) {
      EXPECT_EQ(result.code, JN_FAILED);
    }
  }
}

}  // namespace
}  // namespace tvx
