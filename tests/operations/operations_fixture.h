// What the tests of the container operations share: a temporary folder, a recording sink,
// narrow paths for fixture files, and a short way to build a container with the engine.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "engine/classic/encrypt.h"
#include "engine/operation_context.h"
#include "platform/narrow_text.h"
#include "reference_container.h"
#include "support/plain_context.h"
#include "support/recording_sink.h"
#include "support/result_printing.h"
#include "support/temp_dir.h"

namespace tvx::testing {

inline constexpr char kPassword[] = "s3cret pass";

// Narrow (GB18030) text from UTF-8, and back.
inline std::string Narrow(const std::string& utf8) { return platform::Utf8ToNarrow(utf8).value(); }
inline std::string Utf8(const std::string& narrow) { return platform::NarrowToUtf8(narrow).value(); }

class OperationsTest : public ::testing::Test {
 protected:
  // The narrow path of `utf8Name` inside the test's folder.
  std::string PathOf(const std::string& utf8Name) const { return Narrow(dir.File(utf8Name)); }
  // Writes a fixture file and returns its narrow path.
  std::string MakeFile(const std::string& utf8Name, const std::string& bytes) const {
    WriteFile(dir.File(utf8Name), bytes);
    return PathOf(utf8Name);
  }
  std::string Contents(const std::string& narrowPath) const { return ReadFile(Utf8(narrowPath)); }
  bool FileExists(const std::string& narrowPath) const { return std::filesystem::exists(Utf8(narrowPath)); }

  // The real file system, the test's own cancel request and the recording sink.
  OperationContext Context() { return OperationContext(platform::RealFileSystem(), CancelToken(cancel), target); }
  // The same on another file system and with another sink.
  OperationContext Context(platform::FileSystem& fs, ProgressSink& to) {
    return OperationContext(fs, CancelToken(cancel), to);
  }
  // Sets the test's cancel request at the next operation's first progress event.
  void CancelAtFirstEvent() {
    target.OnEvent([this, armed = true](const ProgressEvent&) mutable {
      if (std::exchange(armed, false)) cancel = 1;
    });
  }

  // Encrypts the files into a new container and returns its narrow path; time stamps 1000, 1001, ...
  std::string Encrypt(const std::vector<std::string>& paths, CompressionMode mode = CompressionMode::kStore,
                      const std::string& container = "box.code") {
    std::vector<EncryptSource> sources;
    for (std::size_t i = 0; i < paths.size(); ++i) sources.push_back({paths[i], static_cast<std::uint32_t>(1000 + i)});
    std::string out = PathOf(container);
    EXPECT_EQ(EncryptFiles(Context(platform::RealFileSystem(), NoProgress()), sources, out, mode, kPassword), Result());
    return out;
  }

  // The container as the independent reader sees it; fails the test when it cannot be read.
  reference::Container ReadBack(const std::string& container, const std::string& password = kPassword) {
    std::string why;
    auto parsed = reference::Read(Contents(container), password, &why);
    EXPECT_TRUE(parsed.has_value()) << why;
    return parsed.value_or(reference::Container{});
  }

  TempDir dir;
  RecordingSink target;
  std::atomic<unsigned char> cancel{0};
};

}  // namespace tvx::testing
