// What the tests of the container operations share: a temporary folder, a recording target,
// narrow paths for fixture files, and a short way to build a container with the engine.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/classic/encrypt.h"
#include "engine/operation_context.h"
#include "platform/narrow_text.h"
#include "reference_container.h"
#include "support/recording_target.h"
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

  // The real file system, the test's own cancel request and the recording target.
  OperationContext Context() { return OperationContext(platform::RealFileSystem(), &target, CancelToken(cancel)); }
  // The same on another file system and with another target (may be null).
  OperationContext Context(platform::FileSystem& fs, NotificationTarget* to) {
    return OperationContext(fs, to, CancelToken(cancel));
  }

  // Encrypts the files into a new container and returns its narrow path; time stamps 1000, 1001, ...
  std::string Encrypt(const std::vector<std::string>& paths, CompressionMode mode = CompressionMode::kStore,
                      const std::string& container = "box.code") {
    std::vector<EncryptSource> sources;
    for (std::size_t i = 0; i < paths.size(); ++i) sources.push_back({paths[i], static_cast<std::uint32_t>(1000 + i)});
    std::string out = PathOf(container);
    RecordingTarget quiet;
    EXPECT_EQ(EncryptFiles(Context(platform::RealFileSystem(), &quiet), sources, out, mode, kPassword), Result());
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
  RecordingTarget target;
  std::atomic<unsigned char> cancel{0};
};

// A notification as RecordingTarget keeps it.
inline Notification N(std::int32_t code, std::int64_t value = 0) { return {code, value, {}}; }
inline Notification T(std::int32_t code, std::string text) { return {code, 0, std::move(text)}; }
inline void PrintTo(const Notification& n, std::ostream* os) {
  *os << "{" << n.code << ", " << n.value;
  if (!n.text.empty()) *os << ", \"" << n.text << "\"";
  *os << "}";
}

}  // namespace tvx::testing
