// A cancel request from another thread, as the dialog's Close button makes it, stops a running
// encryption and a running legacy decode; run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/cancel_flag.h"
#include "engine/encrypt_files.h"
#include "engine/legacy_decoder.h"
#include "legacy/legacy_writer.h"
#include "support/recording_target.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using testing::PatternBytes;
using testing::RecordingTarget;
using testing::TempDir;
using testing::WriteFile;

// Sets the cancel flag from this thread once the worker has posted progress.
void CancelOnceProgressShows(const RecordingTarget& target, const std::atomic<bool>& done) {
  while (!done) {
    auto codes = target.codes();
    if (std::find(codes.begin(), codes.end(), JN_PROGRESS) != codes.end()) {
      g_cancelRequested = 1;
      return;
    }
    std::this_thread::yield();
  }
}

TEST(CancelThreadTest, EncryptStopsAndRemovesItsOutput) {
  TempDir dir;
  WriteFile(dir.File("big.bin"), PatternBytes(std::size_t{32} << 20));
  const std::string out = dir.File("out.code");
  g_cancelRequested = 0;
  RecordingTarget target;
  std::atomic<bool> done{false};
  std::int32_t result = 0;
  std::thread worker([&] {
    result = EncryptFiles({{dir.File("big.bin"), 0}}, out, 0, "pw", &target, nullptr);
    done = true;
  });
  CancelOnceProgressShows(target, done);
  worker.join();
  // The request may come too late only if the whole file was already written.
  if (target.codes().back() == JN_SUCCEEDED) GTEST_SKIP() << "finished before the request";
  EXPECT_EQ(result, -1);
  EXPECT_EQ(target.codes().back(), JN_CANCELLED);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(g_cancelRequested.load(), 0);
}

TEST(CancelThreadTest, LegacyDecodeStops) {
  TempDir dir;
  testing::LegacyFixture fixture;
  fixture.entries = {{u"big.bin", PatternBytes(std::size_t{32} << 20), {}}};
  WriteFile(dir.File("old.code"), testing::WriteLegacyContainer(fixture));
  std::filesystem::create_directory(dir.path() / "out");
  g_cancelRequested = 0;
  RecordingTarget target;
  std::atomic<bool> done{false};
  LegacyDecodeResult result;
  std::thread worker([&] {
    int mode = kOverwriteAll;
    result = DecodeLegacyContainer(dir.File("old.code"), dir.File("out") + "/", fixture.password, mode, nullptr, &target);
    done = true;
  });
  CancelOnceProgressShows(target, done);
  worker.join();
  if (result.code == JN_SUCCEEDED) GTEST_SKIP() << "finished before the request";
  EXPECT_EQ(result.code, JN_CANCELLED);
  EXPECT_EQ(target.codes().back(), JN_CANCELLED);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "big.bin"));
}

}  // namespace
}  // namespace tvx
