// Writing below a folder the user chose, for names that come from a container: no link on the
// way is followed, whether the file system walks with held folders (the real one) or checks each
// folder first (the defaults, which every wrapping file system uses).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"
#include "platform/folder_maker.h"
#include "support/temp_dir.h"

namespace tvx::platform {
namespace {

namespace fs = std::filesystem;
using tvx::testing::TempDir;

TEST(BelowRootTest, LinksOnTheWayAreRefusedAndTheRootIsFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links are a POSIX facility here";
#else
  for (const bool real : {true, false}) {
    SCOPED_TRACE(real ? "held folders" : "defaults");
    TempDir dir;
    const fs::path out = dir.path() / "out";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(out / "sub");
    fs::create_directory(outside);
    fs::create_directory_symlink(outside, out / "link");
    fs::create_directory_symlink(dir.path() / "nowhere", out / "dangling");
    fs::create_directory_symlink(out, dir.path() / "chosen");  // the user's own link
    std::ofstream(out / "file.txt") << "x";
    FileSystemWrapper wrapper(RealFileSystem());
    FileSystem& files = real ? RealFileSystem() : static_cast<FileSystem&>(wrapper);
    const std::string root = out.string();

    struct Case {
      const char* relative;
      Error error;
    };
    for (const Case& c : {Case{"link/x", Error::kLink}, Case{"dangling/x", Error::kLink},
                          Case{"sub/link/x", Error::kNotFound}, Case{"file.txt/x", Error::kNotFound},
                          Case{"sub/../link/x", Error::kBadName}, Case{"sub//x", Error::kBadName}}) {
      SCOPED_TRACE(c.relative);
      Error error = Error::kOk;
      EXPECT_FALSE(files.CreateNewBelow(root, c.relative, &error));
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(files.CreateDirectoryBelow(root, c.relative), c.error);
      EXPECT_EQ(files.RenameBelow(root, "file.txt", c.relative), c.error);
      EXPECT_EQ(files.SetFolderAttributesBelow(root, c.relative, 0700, 1), c.error);
    }
    // A folder's mode and time are given to the folder itself, never through a link in its place.
    const fs::perms outsideMode = fs::status(outside).permissions();
    EXPECT_EQ(files.SetFolderAttributesBelow(root, "link", 0700, 1), Error::kLink);
    EXPECT_EQ(fs::status(outside).permissions(), outsideMode);
    ASSERT_EQ(files.SetFolderAttributesBelow(root, "sub", 0700, 1'000'000'000), Error::kOk);
    const std::optional<FileInfo> sub = RealFileSystem().Stat((out / "sub").string());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->permissions & 0777, 0700u);
    EXPECT_EQ(sub->modification_time, 1'000'000'000);
    // The folder maker names what is in the way with the part it is at, and makes nothing for it.
    const std::unique_ptr<FolderMaker> maker = files.FolderMakerBelow(root);
    struct MakerCase {
      const char* relative;
      Error error;
      std::size_t failedEnd;
    };
    for (const MakerCase& c : {MakerCase{"link/x", Error::kLink, 4}, MakerCase{"dangling", Error::kLink, 8},
                               MakerCase{"sub/link", Error::kOk, 0}, MakerCase{"file.txt/x", Error::kExists, 8},
                               MakerCase{"sub/x/../y", Error::kBadName, 8}, MakerCase{"sub//y", Error::kBadName, 4}}) {
      SCOPED_TRACE(c.relative);
      std::size_t failedEnd = 0;
      EXPECT_EQ(maker->Make(c.relative, &failedEnd), c.error);
      if (c.error != Error::kOk) {
        EXPECT_EQ(failedEnd, c.failedEnd);
      }
    }
    EXPECT_FALSE(fs::exists(out / "sub" / "x"));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::exists(out / "file.txt"));

    // Deeper than the folders the maker holds open, then back up near the top and down again.
    std::string deep = "d";
    for (int i = 1; i < 150; ++i) deep += "/d";
    for (const std::string& relative : {deep, deep.substr(0, 19) + "/side", deep + "/end", std::string("d/top"),
                                        deep.substr(0, 199) + "/middle"}) {
      std::size_t failedEnd = 0;
      ASSERT_EQ(maker->Make(relative, &failedEnd), Error::kOk) << relative;
      EXPECT_TRUE(fs::is_directory(out / relative)) << relative;
    }

    // Real folders are walked into; the root may be reached through a link.
    const std::string chosen = (dir.path() / "chosen").string();
    ASSERT_EQ(files.CreateDirectoryBelow(chosen, "sub/deeper"), Error::kOk);
    auto made = files.CreateNewBelow(chosen, "sub/deeper/new.txt", nullptr);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->Write("new", 3) && made->Close());
    EXPECT_EQ(files.RenameBelow(chosen, "sub/deeper/new.txt", "sub/renamed.txt"), Error::kOk);
    EXPECT_EQ(tvx::testing::ReadFile((out / "sub/renamed.txt").string()), "new");
    Error error = Error::kOk;
    EXPECT_FALSE(files.CreateNewBelow(root, "sub/renamed.txt", &error));
    EXPECT_EQ(error, Error::kExists);
  }
#endif
}

// A folder swapped for a link to another place while files are created below it, over and over:
// the real file system holds each folder it walks through, so nothing ever lands outside. (A check
// of each folder before a call on the path, the defaults' way, lets files through here within a
// few thousand tries.)
TEST(BelowRootTest, AFolderSwappedForALinkMeanwhileIsNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links are a POSIX facility here";
#else
  TempDir dir;
  const fs::path out = dir.path() / "out";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(out / "sub");
  fs::create_directory(outside);
  fs::create_directory_symlink(outside, dir.path() / "swap-link");
  fs::create_directory(dir.path() / "swap-folder");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Renames are atomic: "sub" is at every moment either a real folder or the link.
    for (bool link = false; !stop; link = !link) {
      std::error_code ec;
      if (link) {
        fs::rename(out / "sub", dir.path() / "swap-folder", ec);
        fs::rename(dir.path() / "swap-link", out / "sub", ec);
      } else {
        fs::rename(out / "sub", dir.path() / "swap-link", ec);
        fs::rename(dir.path() / "swap-folder", out / "sub", ec);
      }
    }
  });
  FileSystem& files = RealFileSystem();
  const std::unique_ptr<FolderMaker> maker = files.FolderMakerBelow(out.string());
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "sub/f" + std::to_string(i);
    if (auto made = files.CreateNewBelow(out.string(), name, nullptr)) made->Close();
    files.CreateDirectoryBelow(out.string(), name + ".d");
    std::size_t failedEnd = 0;
    (void)maker->Make(name + ".m/x", &failedEnd);
  }
  stop = true;
  swapper.join();
  EXPECT_TRUE(fs::is_empty(outside));
#endif
}

}  // namespace
}  // namespace tvx::platform
