// The in-memory file system behaves like the real one where the engine relies on it.
#include "support/memory_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tvx::testing {
namespace {

using platform::Error;
using platform::FileSystem;
using platform::SeekFrom;

// The same links and FIFO, planted in the memory file system and on the disk, look the same
// through every call the engine makes on them.
TEST(MemoryFileSystemTest, LinksAndFifosBehaveAsOnTheDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links and FIFOs are POSIX facilities";
#else
  TempDir dir;
  const std::string root = dir.path().string();
  MemoryFileSystem memory;
  for (std::size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1)) {
    memory.CreateDirectory(root.substr(0, slash));
  }
  memory.CreateDirectory(root);
  const auto at = [&](const char* name) { return root + "/" + name; };
  // Each entry is planted twice, on the disk and in the memory file system, so that the loop below
  // checks one layout through both.
  WriteFile(at("victim"), "victim");
  memory.SetFile(at("victim"), "victim");
  std::filesystem::create_directory(at("folder"));
  memory.CreateDirectory(at("folder"));
  std::filesystem::create_symlink(at("victim"), at("link"));
  memory.SetLink(at("link"), at("victim"));
  // The targets of "dangling" and "folderlink" are relative; they resolve against the link's own
  // folder, so "folderlink" reaches root/folder.
  std::filesystem::create_symlink("nowhere", at("dangling"));
  memory.SetLink(at("dangling"), "nowhere");
  std::filesystem::create_directory_symlink("folder", at("folderlink"));
  memory.SetLink(at("folderlink"), "folder");
  // The hard link gives the file a second name, which is why `links` is 2 at 64.
  std::filesystem::create_hard_link(at("victim"), at("hard"));
  memory.SetHardLink(at("hard"), at("victim"));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  memory.SetFifo(at("fifo"));

  // The same checks run once per file system, and `SCOPED_TRACE` names which one failed.
  for (FileSystem* fs : {static_cast<FileSystem*>(&memory), &platform::RealFileSystem()}) {
    SCOPED_TRACE(fs == &memory ? "memory" : "disk");
    Error error = Error::kOk;
    EXPECT_TRUE(fs->OpenForRead(at("link")));
    EXPECT_FALSE(fs->OpenForRead(at("fifo"), &error));
    EXPECT_EQ(error, Error::kNotRegular);
    // `OpenForRead` follows the link at 52, but `Create` refuses to write through it and reports
    // `kLink`.
    EXPECT_FALSE(fs->Create(at("link"), &error));
    EXPECT_EQ(error, Error::kLink);
    // A name that is taken counts as existing even when the link dangles or names a FIFO.
    for (const char* name : {"link", "dangling", "fifo"}) {
      EXPECT_FALSE(fs->CreateNew(at(name), &error)) << name;
      EXPECT_EQ(error, Error::kExists) << name;
    }
    // `LinkStat` describes the link itself, while `Stat` follows it; the dangling link gives
    // `Stat` nothing.
    EXPECT_TRUE(fs->LinkStat(at("link"))->is_link);
    EXPECT_TRUE(fs->Stat(at("link"))->is_regular);
    EXPECT_FALSE(fs->Stat(at("dangling")));
    EXPECT_EQ(fs->LinkStat(at("hard"))->links, 2u);
    // A link among the steps below `root` is refused, while a real folder on the same path passes.
    EXPECT_EQ(platform::CheckPathBelow(*fs, root, "folderlink/x"), Error::kLink);
    EXPECT_EQ(platform::CheckPathBelow(*fs, root, "folder/x"), Error::kOk);
    EXPECT_EQ(platform::CheckOwnOutputName(*fs, at("fifo")), Error::kNotRegular);
    // A regular file is accepted as an output name even with two names.
    EXPECT_EQ(platform::CheckOwnOutputName(*fs, at("hard")), Error::kOk);
    // Through a link to a folder, a file lands in that folder.
    EXPECT_TRUE(fs->CreateNew(at("folderlink/made")));
    EXPECT_TRUE(platform::Exists(*fs, at("folder/made")));
  }
#endif
}

TEST(MemoryFileSystemTest, FilesFoldersAndRenames) {
  MemoryFileSystem memory;
  FileSystem& fs = memory;  // through the interface the engine uses
  EXPECT_FALSE(fs.Create("/out/a"));  // no such folder yet
  ASSERT_EQ(fs.CreateDirectory("/out"), Error::kOk);
  {
    // The block closes the file before `CreateNew` tries the same name.
    auto file = fs.Create("/out/a");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("hello", 5));
    ASSERT_TRUE(file->Seek(1, SeekFrom::kBegin));
    char c[2];
    // From offset 1 of "hello" the read returns "el", and the size stays 5.
    EXPECT_EQ(file->Read(c, 2), 2);
    EXPECT_EQ(file->Size(), 5);
  }
  Error error = Error::kOk;
  EXPECT_FALSE(fs.CreateNew("/out/a", &error));
  EXPECT_EQ(error, Error::kExists);
  memory.SetFile("/out/taken", "T");
  EXPECT_EQ(fs.RenameNoReplace("/out/a", "/out/taken"), Error::kExists);  // as the real call: nothing moves
  EXPECT_EQ(memory.GetFile("/out/taken"), "T");
  EXPECT_EQ(fs.Remove("/out/taken"), Error::kOk);
  EXPECT_EQ(fs.Rename("/out/a", "/out/b"), Error::kOk);
  EXPECT_EQ(memory.GetFile("/out/b"), "hello");
  EXPECT_FALSE(memory.GetFile("/out/a"));
  EXPECT_TRUE(platform::IsDirectory(fs, "/out"));
  EXPECT_FALSE(fs.OpenForRead("/out", &error));
  EXPECT_EQ(error, Error::kIsDirectory);
  EXPECT_EQ(fs.Remove("/out/b"), Error::kOk);
  // Once both files are removed no file paths are left, although "/out" still exists.
  EXPECT_TRUE(memory.FilePaths().empty());
}

TEST(MemoryFileSystemTest, ReadOnlyAndBoundedWrites) {
  MemoryFileSystem fs;
  fs.SetFile("/c", "data");
  // A file opened for reading refuses writes.
  auto file = fs.OpenForRead("/c", nullptr, 0);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Write("x", 1));
  auto out = fs.Create("/big", nullptr, 0);
  // The seek far past the end succeeds; only the write that would fill the gap fails.
  ASSERT_TRUE(out->Seek(std::int64_t{1} << 40, SeekFrom::kBegin));
  EXPECT_FALSE(out->Write("x", 1));  // like a full disk, not an allocation of a terabyte
}

// Locks as the real file system's: per file, not per name, released with the lock object.
TEST(MemoryFileSystemTest, LocksAndResolvedPaths) {
  MemoryFileSystem memory;
  FileSystem& fs = memory;
  memory.SetFile("/box", "box");
  memory.SetFile("/new", "new");
  Error error = Error::kOk;
  auto held = fs.LockExclusive("/box", &error);
  ASSERT_TRUE(held);
  // While `held` lives, a second exclusive lock on the same file fails with `kInUse`.
  EXPECT_FALSE(fs.LockExclusive("/box", &error));
  EXPECT_EQ(error, Error::kInUse);
  // The rename puts a different file under the name "/box", and `held` stays with the file that
  // was replaced.
  ASSERT_EQ(fs.Rename("/new", "/box"), Error::kOk);
  auto next = fs.LockExclusive("/box", &error);
  EXPECT_TRUE(next) << "the lock stayed with the replaced file";
  next.reset();
  // Dropping both lock objects frees the file again.
  held.reset();
  EXPECT_TRUE(fs.LockExclusive("/box"));
  EXPECT_FALSE(fs.LockExclusive("/missing", &error));
  EXPECT_EQ(error, Error::kNotFound);

  // A path with no links resolves to itself, and a missing one gives no result and `kNotFound`.
  EXPECT_EQ(fs.ResolvedPath("/box"), "/box");
  EXPECT_EQ(fs.ResolvedPath("/missing", &error), std::nullopt);
  EXPECT_EQ(error, Error::kNotFound);
}

}  // namespace
}  // namespace tvx::testing
