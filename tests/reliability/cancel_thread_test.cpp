// A cancel request from another thread, as the dialog's Close button makes it, stops every long
// operation: it ends cancelled, leaves nothing half-written and keeps the container it read or
// rewrote intact. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/cancel_flag.h"
#include "engine/container_operations.h"
#include "engine/classic/encrypt.h"
#include "engine/legacy/decoder.h"
#include "legacy/legacy_writer.h"
#include "support/cancel_handoff.h"
#include "support/plain_context.h"
#include "support/recording_sink.h"
#include "support/result_printing.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using testing::PatternBytes;
using testing::ReadFile;
using testing::RecordingSink;
using testing::TempDir;
using testing::WriteFile;

constexpr std::size_t kBig = std::size_t{32} << 20;

// Runs `operation` on a worker thread with a cancel request of its own, which this thread sets at
// the operation's first progress event while the worker waits there. Returns the operation's
// result; the request must have been taken by the operation it stopped.
Result RunAndCancel(const std::function<Result(const OperationContext&)>& operation) {
  std::atomic<unsigned char> cancel{0};
  testing::CancelHandoff handoff(cancel);
  RecordingSink sink;
  sink.OnEvent([&](const testing::ProgressEvent&) { handoff.Reached(); });
  Result result;
  std::thread worker([&] {
    result = operation(OperationContext(platform::RealFileSystem(), CancelToken(cancel), sink));
    handoff.Finished();
  });
  handoff.CancelWhenReached();
  worker.join();
  EXPECT_EQ(cancel.load(), 0);
  return result;
}

class CancelThreadTest : public ::testing::Test {
 protected:
  // A container of one big file and one small one.
  std::string MakeContainer() {
    WriteFile(dir.File("big.bin"), PatternBytes(kBig));
    WriteFile(dir.File("small.txt"), "small");
    const std::string box = dir.File("box.code");
    EXPECT_EQ(EncryptFiles(testing::PlainContext(platform::RealFileSystem()), {{dir.File("big.bin"), 0}, {dir.File("small.txt"), 0}}, box,
                           CompressionMode::kStore, "pw"),
              Result());
    return box;
  }

  TempDir dir;
};

TEST_F(CancelThreadTest, EncryptStopsAndRemovesItsOutput) {
  WriteFile(dir.File("big.bin"), PatternBytes(kBig));
  const std::string out = dir.File("out.code");
  const Result result = RunAndCancel([&](const OperationContext& context) {
    return EncryptFiles(context, {{dir.File("big.bin"), 0}}, out, CompressionMode::kStore, "pw");
  });
  EXPECT_EQ(result, Result::Failure(ResultKind::kCancelled));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CancelThreadTest, CompressedEncryptStopsItsWorkersAndRemovesItsOutput) {
  // Small files packed ahead by the workers, and a big one packed while it streams.
  std::vector<EncryptSource> sources;
  for (int i = 0; i < 8; ++i) {
    const std::string name = dir.File("small" + std::to_string(i) + ".txt");
    WriteFile(name, PatternBytes(std::size_t{1} << 20, static_cast<std::uint32_t>(i)));
    sources.push_back({name, 0});
  }
  WriteFile(dir.File("big.txt"), PatternBytes(kBig));
  sources.push_back({dir.File("big.txt"), 0});
  const std::string out = dir.File("out.code");
  const Result result = RunAndCancel([&](const OperationContext& context) {
    return EncryptFiles(context, sources, out, CompressionMode::kZip, "pw");
  });
  EXPECT_EQ(result, Result::Failure(ResultKind::kCancelled));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CancelThreadTest, DecryptStopsAndRemovesTheFileBeingWritten) {
  const std::string box = MakeContainer();
  const std::string before = ReadFile(box);
  std::filesystem::create_directory(dir.path() / "out");
  const Result result = RunAndCancel([&](const OperationContext& context) {
    return DecryptContainer(context, box, dir.File("out"), "pw", {}, nullptr);
  });
  EXPECT_EQ(result, Result::Failure(ResultKind::kCancelled));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
  EXPECT_TRUE(ReadFile(box) == before);
}

TEST_F(CancelThreadTest, DeleteStopsAndLeavesTheContainerAsItWas) {
  const std::string box = MakeContainer();
  const std::string before = ReadFile(box);
  const Result result = RunAndCancel([&](const OperationContext& context) {
    return DeleteEntries(context, box, "pw", {1}, nullptr);
  });
  EXPECT_EQ(result, Result::Failure(ResultKind::kCancelled));
  EXPECT_TRUE(ReadFile(box) == before);
  EXPECT_FALSE(std::filesystem::exists(box + ".new"));
}

TEST_F(CancelThreadTest, LegacyDecodeStops) {
  testing::LegacyFixture fixture;
  fixture.entries = {{u"big.bin", PatternBytes(kBig), {}}};
  WriteFile(dir.File("old.code"), testing::WriteLegacyContainer(fixture));
  std::filesystem::create_directory(dir.path() / "out");
  const Result result = RunAndCancel([&](const OperationContext& context) {
    OverwriteMode mode = OverwriteMode::kAll;
    return DecodeLegacyContainer(context, dir.File("old.code"), dir.File("out") + "/", fixture.password, mode,
                                 nullptr, nullptr);
  });
  EXPECT_EQ(result, Result::Failure(ResultKind::kCancelled));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "big.bin"));
}

}  // namespace
}  // namespace tvx
