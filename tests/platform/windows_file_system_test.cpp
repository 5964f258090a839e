// The Windows file system behind tvx.exe: paths past the old 260-character limit, devices that
// are no files and names of devices refused, locks that leave the data readable, the read-only
// attribute as permissions, and files that vanish with their handle.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/unnamed_file.h"
#include "support/temp_dir.h"

namespace tvx::platform {
namespace {

using tvx::testing::ReadFile;
using tvx::testing::TempDir;
using tvx::testing::WriteFile;

std::string Narrow(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return *Utf8ToNarrow(std::string(utf8.begin(), utf8.end()));
}

TEST(WindowsFileSystemTest, LongPaths) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  std::string folder = Narrow(dir.path());
  // Six folders of 60 characters, some of them Chinese: well past 260 characters.
  for (int i = 0; i < 6; ++i) {
    folder = JoinPath(folder, std::string(50, static_cast<char>('a' + i)) + "\xD6\xD0\xCE\xC4" + std::to_string(i));
    ASSERT_EQ(fs.CreateDirectory(folder), Error::kOk) << folder.size();
  }
  const std::string file = JoinPath(folder, "\xB1\xA8\xB8\xE6.txt");  // 报告.txt
  ASSERT_GT(NarrowToUtf16(file)->size(), 300u);
  {
    auto out = fs.CreateNew(file);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write("long", 4));
    ASSERT_TRUE(out->Sync());
    ASSERT_TRUE(out->Close());
  }
  auto info = fs.Stat(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 4);
  EXPECT_TRUE(info->is_regular);
  const std::string moved = JoinPath(folder, "moved.txt");
  EXPECT_EQ(fs.Rename(file, moved), Error::kOk);
  EXPECT_EQ(fs.ListFolder(folder), std::vector<std::string>{"moved.txt"});
  auto in = fs.OpenForRead(moved);
  ASSERT_TRUE(in);
  char text[8] = {};
  EXPECT_EQ(in->Read(text, sizeof text), 4);
  EXPECT_EQ(std::string(text), "long");
  in.reset();
  EXPECT_EQ(fs.Remove(moved), Error::kOk);
  EXPECT_FALSE(Exists(fs, moved));
}

TEST(WindowsFileSystemTest, PathForms) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string folder = Narrow(dir.path());
  WriteFile(dir.File("f.txt"), "forms");
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"backslashes", folder + "\\f.txt"},
      {"slashes", folder + "/f.txt"},
      {"a dot step", folder + "\\.\\f.txt"},
      {"a parent step", folder + "\\sub\\..\\f.txt"},
      {"the long form", "\\\\?\\" + folder + "\\f.txt"},
  };
  for (const Case& c : cases) {
    auto file = fs.OpenForRead(c.path);
    ASSERT_TRUE(file) << c.what;
    EXPECT_TRUE(IsSameFile(fs, c.path, dir.File("f.txt"))) << c.what;
  }
}

TEST(WindowsFileSystemTest, DevicesAreNoFiles) {
  FileSystem& fs = RealFileSystem();
  Error error = Error::kOk;
  EXPECT_FALSE(fs.Create("\\\\.\\NUL", &error));
  EXPECT_EQ(error, Error::kNotRegular);
  TempDir dir;
  EXPECT_FALSE(fs.OpenForRead(Narrow(dir.path()), &error));
  EXPECT_EQ(error, Error::kIsDirectory);
}

// With the "\\?\" prefix that every path gets, Windows would make a file "CON.txt" that Explorer
// cannot remove; without it the name opens the console. Either way the name is refused, with its
// own reason, before the system is asked anything.
TEST(WindowsFileSystemTest, NamesOfDevicesAreRefused) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string folder = Narrow(dir.path());
  for (const char* name : {"CON.txt", "nul.code", "aux", "NUL", "prn.tar.gz", "COM1", "lpt9.log", "CON .txt",
                           "conin$", "com\x81\x30\x86\x31.txt" /* COM¹ */, "aux\\inside.txt", "nul/inside.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "\\" + name;
    Error error = Error::kOk;
    EXPECT_FALSE(fs.CreateNew(path, &error));
    EXPECT_EQ(error, Error::kDeviceName);
    EXPECT_FALSE(fs.OpenForRead(path, &error));
    EXPECT_EQ(error, Error::kDeviceName);
    EXPECT_EQ(fs.CreateDirectory(path), Error::kDeviceName);
    EXPECT_EQ(fs.Remove(path), Error::kDeviceName);
    EXPECT_EQ(fs.Rename(dir.File("absent"), path), Error::kDeviceName);
    EXPECT_FALSE(fs.Stat(path));
  }
  EXPECT_NE(std::string(ErrorText(Error::kDeviceName)).find("device"), std::string::npos);
  // Names that only look like one are files.
  for (const char* name : {"CONSOLE.txt", "nul_", "COM0", "COM10", "auxiliary.code", "report.con", "LPT"}) {
    auto file = fs.CreateNew(JoinPath(folder, name));
    EXPECT_TRUE(file) << name;
  }
  EXPECT_EQ(fs.ListFolder(folder)->size(), 7u);
}

TEST(WindowsFileSystemTest, ExclusiveCreateAndLockedData) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string box = Narrow(dir.path() / "box");
  {
    auto file = fs.CreateNew(box);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("locked data", 11));
  }
  Error error = Error::kOk;
  EXPECT_FALSE(fs.CreateNew(box, &error));
  EXPECT_EQ(error, Error::kExists);
  auto lock = fs.LockExclusive(box, &error);
  ASSERT_TRUE(lock) << ErrorText(error);
  // The lock keeps other writers out, not readers: the operation that holds it reads the file.
  EXPECT_EQ(ReadFile(dir.File("box")), "locked data");
  auto file = fs.OpenForRead(box);
  ASSERT_TRUE(file);
  char text[16] = {};
  EXPECT_EQ(file->Read(text, sizeof text), 11);
}

TEST(WindowsFileSystemTest, ReadOnlyAttributeAsPermissions) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string path = Narrow(dir.path() / "f");
  WriteFile(dir.File("f"), "x");
  EXPECT_EQ(fs.Stat(path)->permissions, 0666u);
  EXPECT_EQ(fs.SetPermissions(path, 0444), Error::kOk);
  EXPECT_EQ(fs.Stat(path)->permissions, 0444u);
  // A read-only file is still removed and replaced by name, as on POSIX.
  WriteFile(dir.File("g"), "y");
  EXPECT_EQ(fs.Rename(Narrow(dir.path() / "g"), path), Error::kOk);
  EXPECT_EQ(ReadFile(dir.File("f")), "y");
  EXPECT_EQ(fs.SetPermissions(path, 0444), Error::kOk);
  EXPECT_EQ(fs.SetPermissions(path, kPrivatePermissions), Error::kOk);
  EXPECT_EQ(fs.Stat(path)->permissions, 0666u);
  EXPECT_EQ(fs.SetTimes(path, 1700000000), Error::kOk);
  EXPECT_EQ(fs.Stat(path)->modification_time, 1700000000);
  EXPECT_EQ(fs.SetPermissions(path, 0444), Error::kOk);
  EXPECT_EQ(fs.Remove(path), Error::kOk);
  EXPECT_FALSE(Exists(fs, path));
}

// A delete rewrites the container it is reading: Windows replaces no file that is open, so the old
// one is moved aside and deleted, which a read-only file would refuse. The new container takes
// the name and nothing else is left in the folder.
TEST(WindowsFileSystemTest, AReadOnlyFileOpenForReadingIsReplacedWithoutACopyLeft) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string folder = Narrow(dir.path());
  const std::string container = JoinPath(folder, "a.code");
  WriteFile(dir.File("a.code"), "old container");
  WriteFile(dir.File("a.code.new"), "new");
  ASSERT_EQ(fs.SetPermissions(container, 0444), Error::kOk);
  auto reader = fs.OpenForRead(container);
  ASSERT_TRUE(reader);
  EXPECT_EQ(fs.Rename(JoinPath(folder, "a.code.new"), container), Error::kOk);
  EXPECT_EQ(ReadFile(dir.File("a.code")), "new");
  char text[16] = {};
  EXPECT_EQ(reader->Read(text, sizeof text), 13);
  EXPECT_EQ(std::string(text), "old container");
  // The old file goes with the reader's handle.
  reader.reset();
  EXPECT_EQ(fs.ListFolder(folder), std::vector<std::string>{"a.code"});
}

TEST(WindowsFileSystemTest, UnnamedFilesGoWithTheirHandle) {
  TempDir dir;
  const std::string folder = Narrow(dir.path());
  {
    auto file = CreateUnnamedFile(folder);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("spool", 5));
    ASSERT_TRUE(file->Seek(0, SeekFrom::kBegin));
    char text[8] = {};
    EXPECT_EQ(file->Read(text, sizeof text), 5);
  }
  EXPECT_EQ(RealFileSystem().ListFolder(folder), std::vector<std::string>{});
  EXPECT_FALSE(TemporaryFolder().empty());
}

}  // namespace
}  // namespace tvx::platform
