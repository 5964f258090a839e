// Decrypting over existing files with a power cut at any moment (the model of PowerCutModel):
// every file that is replaced is, after the cut, the old file or the whole new one, never an empty
// or shortened one and never missing, in both formats, with the file system synced whole in one
// pass or file by file. The same walk again with every file operation made to fail in turn: a run
// that meets a fault still leaves each file old or new under a cut at any later moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/classic/encrypt.h"
#include "engine/container_operations.h"
#include "engine/sealed/encrypt.h"
#include "platform/path.h"
#include "support/fault_injection.h"
#include "support/plain_context.h"
#include "support/power_cut_model.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using testing::FaultInjectingFileSystem;
using testing::FileOp;
using testing::PatternBytes;
using testing::PowerCutModel;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr char kPassword[] = "cut-the-power";

class PowerCutTest : public ::testing::Test {
 protected:
  // `count` sources; all but the last have a file of their name in the output folder already.
  void MakeSources(int count) {
    std::filesystem::create_directories(dir_.path() / "src");
    for (int i = 0; i < count; ++i) {
      std::string name = "f";
      name.append(std::to_string(i)).append(i % 3 == 0 ? ".txt" : ".bin");
      files_.push_back({name, PatternBytes(500 + 1000 * static_cast<std::size_t>(i % 7), static_cast<std::uint32_t>(i)),
                        i + 1 < count});
      WriteFile(Src(name), files_.back().bytes);
    }
  }

  std::string Src(const std::string& name) const { return (dir_.path() / "src" / name).string(); }
  std::string Out(const std::string& name) const { return platform::JoinPath(out(), name); }
  std::string out() const { return (dir_.path() / "out").string(); }

  // A classic container (the ".txt" sources compressed, the others plain) and a sealed one.
  void MakeContainers() {
    std::vector<EncryptSource> sources;
    for (const File& f : files_) sources.push_back({Src(f.name), 0});
    const auto context = testing::PlainContext(platform::RealFileSystem());
    ASSERT_EQ(EncryptFiles(context, sources, classic(), CompressionMode::kZip, kPassword), Result());
    ASSERT_EQ(EncryptSealed(context, sources, sealed(), kPassword, {false, KdfCost{1, 8}}), Result());
  }
  std::string classic() const { return (dir_.path() / "box.code").string(); }
  std::string sealed() const { return (dir_.path() / "sealed.code").string(); }

  // The output folder as before the run: every replaced file holds "old".
  void ResetOutput() {
    std::filesystem::remove_all(out());
    std::filesystem::create_directories(out());
    for (const File& f : files_) {
      if (f.replaced) WriteFile(Out(f.name), "old " + f.name);
    }
  }

  void WatchAll(PowerCutModel& model) {
    for (const File& f : files_) model.Watch(Out(f.name));
  }

  // Each file is the old one or the whole new one (a new file may be missing); no other file.
  void ExpectOldOrNew() {
    for (const File& f : files_) {
      const bool there = std::filesystem::exists(Out(f.name));
      const std::string now = there ? ReadFile(Out(f.name)) : "";
      if (f.replaced) {
        EXPECT_TRUE(now == "old " + f.name || now == f.bytes) << f.name;
      } else {
        EXPECT_TRUE(!there || now == f.bytes) << f.name;
      }
    }
    for (const auto& e : std::filesystem::directory_iterator(out())) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    }
  }

  // Runs `run` for both formats, with the file system synced whole and file by file.
  template <typename Run>
  void EachWay(Run run) {
    for (const bool wholeFileSystem : {true, false}) {
      for (const std::string& container : {classic(), sealed()}) {
        SCOPED_TRACE(container + (wholeFileSystem ? ", synced whole" : ", synced file by file"));
        run(container, wholeFileSystem);
      }
    }
  }

  struct File {
    std::string name;
    std::string bytes;
    bool replaced;
  };
  TempDir dir_;
  std::vector<File> files_;
};

// More files than a run holds open, so some wait under temporary names.
TEST_F(PowerCutTest, ACutAtAnyMomentLeavesEveryReplacedFileOldOrNew) {
  MakeSources(40);
  MakeContainers();
  EachWay([&](const std::string& container, bool wholeFileSystem) {
    ResetOutput();
    PowerCutModel model(platform::RealFileSystem(), wholeFileSystem);
    WatchAll(model);
    DecryptReport report;
    ASSERT_EQ(DecryptContainer(testing::PlainContext(model), container, out(), kPassword, {}, &report), Result());
    EXPECT_EQ(report.written, static_cast<std::int32_t>(files_.size()));
    model.CheckNow();
    EXPECT_EQ(model.violations(), std::vector<std::string>{});
    EXPECT_TRUE(model.ReplacedNamesOnDisk()) << "reported done before the names were on the disk";
    for (const File& f : files_) EXPECT_EQ(ReadFile(Out(f.name)), f.bytes) << f.name;
  });
}

TEST_F(PowerCutTest, AfterAnyFailedFileOperationACutStillLeavesEveryFileOldOrNew) {
  MakeSources(4);
  MakeContainers();
  EachWay([&](const std::string& container, bool wholeFileSystem) {
    std::int64_t operations = 0;
    {
      ResetOutput();
      PowerCutModel model(platform::RealFileSystem(), wholeFileSystem);
      FaultInjectingFileSystem fs(model);
      ASSERT_EQ(DecryptContainer(testing::PlainContext(fs), container, out(), kPassword, {}, nullptr), Result());
      operations = fs.Count();
    }
    ASSERT_GT(operations, 20);
    for (std::int64_t n = 1; n <= operations; ++n) {
      SCOPED_TRACE(n);
      ResetOutput();
      PowerCutModel model(platform::RealFileSystem(), wholeFileSystem);
      WatchAll(model);
      FaultInjectingFileSystem fs(model);
      fs.FailNth(FileOp::kAny, n);
      DecryptReport report;
      const Result result = DecryptContainer(testing::PlainContext(fs), container, out(), kPassword, {}, &report);
      model.CheckNow();
      EXPECT_EQ(model.violations(), std::vector<std::string>{}) << fs.FiredPath();
      ExpectOldOrNew();
      if (result.ok() && report.notWritten.empty()) {
        for (const File& f : files_) EXPECT_EQ(ReadFile(Out(f.name)), f.bytes) << f.name;
      }
    }
  });
}

}  // namespace
}  // namespace tvx
