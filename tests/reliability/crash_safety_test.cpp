// `tvx delete` killed with SIGKILL at many moments: afterwards the container always lists and
// decrypts completely, to either the old or the new set of entries. `tvx encrypt --compress`
// killed the same way never leaves anything but the container or its temporary file.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/tvx_process.h"
#include "engine/container_operations.h"
#include "engine/classic/encrypt.h"
#include "support/plain_context.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using testing::PatternBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The same password encrypts the fixture and reaches the child process through `TVX_PASSWORD`.
constexpr char kPassword[] = "crash-safe";

class CrashSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `big.bin` at 100 MiB makes a delete's rewrite last long enough for kills spread over its run
    // to land part way through it. The second argument to `PatternBytes` gives each file different
    // bytes.
    files_ = {{"first.txt", PatternBytes(1000, 1)},
              {"big.bin", PatternBytes(std::size_t{100} << 20, 2)},
              {"last.txt", PatternBytes(3000, 3)}};
    std::vector<EncryptSource> sources;
    for (const auto& [name, bytes] : files_) {
      WriteFile(dir_.File(name), bytes);
      sources.push_back({dir_.File(name), 0});
    }
    ASSERT_TRUE(EncryptFiles(testing::PlainContext(platform::RealFileSystem()), sources, original(), CompressionMode::kStore, kPassword).ok());
    // From here on only the container and `files_` hold the data; the checks compare against
    // `files_`.
    for (const auto& [name, bytes] : files_) std::filesystem::remove(dir_.File(name));
  }

  std::string original() const { return dir_.File("original.code"); }
  std::string work() const { return dir_.File("work.code"); }

  void ResetWork() {
    // Every run starts from the untouched original, and a `.new` file left by a killed run is
    // removed before the next one.
    std::filesystem::copy_file(original(), work(), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(work() + ".new");
  }

  pid_t StartDelete() {
    testing::TvxOptions options;
    options.env["TVX_PASSWORD"] = kPassword;
    // The child deletes entry 0 (first.txt); its output is captured in `capture_`.
    return testing::StartTvx({"delete", "--quiet", work(), "0"}, options, capture_);
  }

  // Number of entries when the container decrypts to exactly the old (3) or new (2) set; -1 if not.
  int CheckContainer() {
    std::vector<ListedEntry> listed;
    if (!ListContainer(testing::PlainContext(platform::RealFileSystem()), work(), kPassword, &listed).ok()) return -1;
    const auto count = static_cast<std::int32_t>(listed.size());
    if (count != 2 && count != 3) return -1;
    std::filesystem::path out = dir_.path() / "out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    DecryptReport report;
    if (!DecryptContainer(testing::PlainContext(platform::RealFileSystem()), work(), out.string(), kPassword, {}, &report).ok() ||
        report.written != count) {
      return -1;
    }
    // With 2 entries, first.txt is the one that is gone, so the comparison starts at index 1; with
    // 3, all three files are compared.
    std::size_t first = count == 3 ? 0 : 1;
    for (std::size_t i = first; i < files_.size(); ++i) {
      if (ReadFile((out / files_[i].first).string()) != files_[i].second) return -1;
    }
    // The output folder must hold exactly `count` files, so a stray partial file also counts as
    // damage.
    if (std::distance(std::filesystem::directory_iterator(out), {}) != count) return -1;
    return count;
  }

  TempDir dir_;
  TempDir capture_;
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(CrashSafetyTest, KilledDeleteLeavesTheOldOrTheNewContainer) {
  ResetWork();
  auto start = std::chrono::steady_clock::now();
  // A clean run sets the time scale for the kills and confirms that a finished delete leaves 2
  // entries.
  testing::TvxRun clean = testing::FinishTvx(StartDelete(), capture_);
  auto duration = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(CheckContainer(), 2);

  constexpr int kMoments = 10;
  int old = 0, renewed = 0;
  for (int i = 0; i < kMoments; ++i) {
    SCOPED_TRACE(i);
    ResetWork();
    pid_t pid = StartDelete();
    ASSERT_GT(pid, 0);
    // From at once to half as long again as a clean run took.
    std::this_thread::sleep_for(duration * 3 * i / (2 * (kMoments - 1)));
    kill(pid, SIGKILL);
    int status = 0;
    // The checks must wait until the killed child has exited.
    waitpid(pid, &status, 0);
    int count = CheckContainer();
    ASSERT_NE(count, -1) << "the container was damaged by a kill";
    (count == 3 ? old : renewed)++;
  }
  // Which moments a kill meets depends on the machine's load, so only the first is certain.
  EXPECT_GT(old, 0);
  // The counts go into the test report, since the split between old and new varies from run to
  // run.
  RecordProperty("old", old);
  RecordProperty("new", renewed);
}

// Names of the files directly in `folder`.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Sorting makes the comparison with the alphabetical `names` independent of directory order.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CrashSafetyOfCompression, KilledEncryptLeavesOnlyTheContainerOrItsTemporaryFile) {
  TempDir dir;
  TempDir capture;
  std::filesystem::create_directory(dir.path() / "src");
  std::filesystem::create_directory(dir.path() / "out");
  // One file packed while it streams, small ones packed ahead by the workers.
  const std::vector<std::string> names = {"a.txt", "big.txt", "c.txt", "d.txt"};
  std::vector<std::string> args = {"encrypt", "--quiet", "--compress", "-o", (dir.path() / "out" / "box.code").string()};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // big.txt is 40 MiB and the others are 300000 bytes each.
    const std::size_t size = names[i] == "big.txt" ? std::size_t{40} << 20 : 300000;
    WriteFile((dir.path() / "src" / names[i]).string(), PatternBytes(size, static_cast<std::uint32_t>(i)));
    args.push_back((dir.path() / "src" / names[i]).string());
  }
  testing::TvxOptions options;
  options.env["TVX_PASSWORD"] = kPassword;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::FinishTvx(testing::StartTvx(args, options, capture), capture).status, 0);
  auto duration = std::chrono::steady_clock::now() - start;

  constexpr int kMoments = 8;
  for (int i = 0; i < kMoments; ++i) {
    SCOPED_TRACE(i);
    // A fresh output folder for every run means only this kill's leftovers are counted.
    std::filesystem::remove_all(dir.path() / "out");
    std::filesystem::create_directory(dir.path() / "out");
    pid_t pid = testing::StartTvx(args, options, capture);
    ASSERT_GT(pid, 0);
    // i runs from 0 to 7, so kills land from the start up to 7/8 of a clean run; i = 4 kills at
    // half of it.
    std::this_thread::sleep_for(duration * i / kMoments);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A killed encrypt never touches its sources.
    EXPECT_EQ(FilesIn(dir.path() / "src"), names);
    const std::vector<std::string> left = FilesIn(dir.path() / "out");
    // Either the finished container or one temporary part file may remain, never both.
    EXPECT_LE(left.size(), 1u);
    for (const std::string& name : left) {
      EXPECT_TRUE(name == "box.code" || name.starts_with(".box.code.tvx-part")) << name;
    }
  }
}

}  // namespace
}  // namespace tvx
