// The list's commands that use the previewed container in place: a double click or 打开 restores
// one entry into the private folder and hands it to the desktop's opener (here the prompts'
// recorder), and 添加文件 appends files to the container.
#include <QDir>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/vfs.h>
#include <linux/magic.h>
#endif

#include "dialog_fixture.h"
#include "engine/container_operations.h"
#include "platform/file_system.h"
#include "support/plain_context.h"

namespace tvx::ui::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listed(const std::string& container) {
  std::vector<ListedEntry> entries;
  if (!ListContainer(tvx::testing::PlainContext(platform::RealFileSystem()), container, "secret", &entries).ok()) {
    return {"(unreadable)"};
  }
  std::vector<std::string> names;
  for (const ListedEntry& entry : entries) names.push_back(entry.name.utf8());
  return names;
}

// XDG_RUNTIME_DIR set, for the test's life, to `value` (nullptr: unset), as the session sets it.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const char* value) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
#ifndef _WIN32
    if (value) {
      setenv("XDG_RUNTIME_DIR", value, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
#else
    (void)value;
#endif
  }
  ~RuntimeFolder() {
#ifndef _WIN32
    if (old_) {
      setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
#endif
  }

 private:
  std::optional<std::string> old_;
};

class OpenAddTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
#ifndef _WIN32
    // A folder of the session's kind: the user's own, in memory.
    char pattern[] = "/dev/shm/tvx-runtime-XXXXXX";
    struct statfs memory;
    if (statfs("/dev/shm", &memory) != 0 || memory.f_type != TMPFS_MAGIC || !mkdtemp(pattern)) {
      GTEST_SKIP() << "no memory file system at /dev/shm to stand for the session's runtime folder";
    }
    runtime_ = pattern;
    runtimeSet_.emplace(runtime_.c_str());
#endif
  }
  void TearDown() override {
    DialogTest::TearDown();
    runtimeSet_.reset();
    if (!runtime_.empty()) fs::remove_all(runtime_);
  }

  // The file the last open handed to the opener, as a path.
  fs::path Opened() const { return urls_.isEmpty() ? fs::path() : fs::path(urls_.back().toLocalFile().toStdString()); }
  void DoubleClickRow(int row) {
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, List()->visualRect(List()->model()->index(row, 0)).center());
  }
  int RowNamed(const QString& name) const {
    for (int row = 0; row < List()->rowCount(); ++row) {
      if (List()->item(row, 0)->text() == name) return row;
    }
    ADD_FAILURE() << "no row " << name.toStdString();
    return -1;
  }

  std::string runtime_;
  std::optional<RuntimeFolder> runtimeSet_;
};

TEST_F(OpenAddTest, ADoubleClickOrOpenRestoresThatEntryPrivatelyAndOpensIt) {
  const std::string container = MakeContainer({"a.txt", "b.txt", "c.txt"});
  Preview(container);
  ASSERT_EQ(List()->rowCount(), 3);

  DoubleClickRow(1);
  WaitIdle();
  EXPECT_TRUE(notes_.isEmpty()) << notes_.join(' ').toStdString();
  ASSERT_EQ(urls_.size(), 1);
  EXPECT_TRUE(urls_[0].isLocalFile());
  const fs::path first = Opened();
  EXPECT_EQ(first.filename(), "b.txt");
  EXPECT_EQ(ReadFile(first.string()), ReadFile(dir_.File("b.txt")));
  // Only b.txt was restored, in a folder of its own inside the private one.
  const fs::path privateFolder = first.parent_path().parent_path();
  EXPECT_EQ(tvx::testing::PathsBelow(privateFolder).size(), 2u);  // its folder and the file
#ifndef _WIN32
  EXPECT_EQ(privateFolder.parent_path(), fs::path(runtime_));
  struct stat st;
  ASSERT_EQ(stat(privateFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif

  // The menu's 打开 takes the one selected row; the same entry again lands in a folder of its own.
  SelectRows({2});
  List()->RunCommand(res::kCommandOpenSelected);
  WaitIdle();
  SelectRows({1});
  List()->RunCommand(res::kCommandOpenSelected);
  WaitIdle();
  ASSERT_EQ(urls_.size(), 3);
  EXPECT_EQ(fs::path(urls_[1].toLocalFile().toStdString()).filename(), "c.txt");
  EXPECT_NE(Opened(), first);
  EXPECT_EQ(ReadFile(Opened().string()), ReadFile(dir_.File("b.txt")));
  EXPECT_TRUE(fs::exists(first)) << "a file still shown is left alone until the program ends";

  // No selection, or two rows: said so, nothing opened.
  List()->clearSelection();
  List()->RunCommand(res::kCommandOpenSelected);
  SelectRows({0, 1});
  List()->RunCommand(res::kCommandOpenSelected);
  EXPECT_EQ(notes_, (QStringList{QStringLiteral("请选择一个要打开的文件！"), QStringLiteral("请选择一个要打开的文件！")}));
  EXPECT_EQ(urls_.size(), 3);

  // The program's end empties and removes the private folder.
  dlg_.reset();
  EXPECT_FALSE(fs::exists(privateFolder));
}

TEST_F(OpenAddTest, OpeningFailuresAreSaidAndOpenNothing) {
  WriteFile(dir_.File("big.bin"), PatternBytes(300000, 3));
  const std::string sealed = MakeSealedContainer({dir_.File("big.bin")}, Password("secret"));
  Preview(sealed);
  ASSERT_EQ(List()->rowCount(), 1);

  // No application for the file: said, and the file stays where the user can still be told of it.
  UserPrompts::SetNextUrlFails();
  DoubleClickRow(0);
  WaitIdle();
  ASSERT_EQ(urls_.size(), 1);
  // The note names the file as the system spells it.
  const QString shown = QDir::toNativeSeparators(urls_[0].toLocalFile());
  EXPECT_EQ(notes_, QStringList{QStringLiteral("没有能打开%1的程序！").arg(shown)});
  notes_.clear();
  const fs::path privateFolder = Opened().parent_path().parent_path();

  // A damaged chunk: nothing is handed over, and no plaintext of it stays in the private folder.
  std::string bytes = ReadFile(sealed);
  bytes[bytes.size() / 2] ^= 0x40;
  WriteFile(sealed, bytes);
  DoubleClickRow(0);
  WaitIdle();
  EXPECT_EQ(urls_.size(), 1);
  ASSERT_EQ(notes_.size(), 1);
  EXPECT_TRUE(notes_[0].startsWith(QStringLiteral("文件打开失败！"))) << notes_[0].toStdString();
  EXPECT_EQ(tvx::testing::PathsBelow(privateFolder).size(), 3u);  // the first folder and file, the second folder
}

TEST_F(OpenAddTest, AFolderRowIsNotOpened) {
  fs::create_directories(dir_.path() / "tree");
  WriteFile(dir_.File("tree/inner.txt"), "inside");
  const std::string sealed = MakeSealedContainer({dir_.File("tree")}, Password("secret"));
  Preview(sealed);
  DoubleClickRow(RowNamed(QStringLiteral("tree")));
  EXPECT_EQ(notes_, QStringList{QStringLiteral("文件夹不能打开，请选择其中的文件！")});
  EXPECT_TRUE(urls_.isEmpty());
  notes_.clear();
  DoubleClickRow(RowNamed(QStringLiteral("tree/inner.txt")));
  WaitIdle();
  ASSERT_EQ(urls_.size(), 1);
  EXPECT_EQ(ReadFile(Opened().string()), "inside");
  EXPECT_EQ(Opened().parent_path().filename(), "tree");
}

#ifndef _WIN32
// Without a runtime folder that is the user's own and in memory, nothing is restored: the note
// says why and points to decrypting instead.
TEST_F(OpenAddTest, AnUnusableRuntimeFolderIsSaid) {
  const std::string container = MakeContainer({"a.txt"});
  Preview(container);
  fs::create_directory(runtime_ + "/open");
  fs::permissions(runtime_ + "/open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::create_directory(dir_.File("disk"));
  fs::permissions(dir_.File("disk"), fs::perms::owner_all);
  struct statfs onDisk;
  const bool diskIsDisk = statfs(dir_.File("disk").c_str(), &onDisk) == 0 && onDisk.f_type != TMPFS_MAGIC;
  const struct {
    const char* what;
    std::optional<std::string> value;
    QString says;
  } cases[] = {
      {"unset", std::nullopt, QStringLiteral("环境变量 XDG_RUNTIME_DIR 未设置")},
      {"relative", std::string("run/user"), QStringLiteral("环境变量 XDG_RUNTIME_DIR 未设置")},
      {"others may enter", runtime_ + "/open", QStringLiteral("不是只属于你的文件夹")},
      {"missing", runtime_ + "/missing", QStringLiteral("不是只属于你的文件夹")},
      {"on a disk", dir_.File("disk"), QStringLiteral("不在内存中")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "on a disk" && !diskIsDisk) continue;
    RuntimeFolder set(c.value ? c.value->c_str() : nullptr);
    notes_.clear();
    DoubleClickRow(0);
    WaitIdle();
    ASSERT_EQ(notes_.size(), 1);
    EXPECT_TRUE(notes_[0].startsWith(QStringLiteral("无法打开文件：")));
    EXPECT_TRUE(notes_[0].contains(c.says)) << notes_[0].toStdString();
    EXPECT_TRUE(urls_.isEmpty());
  }
  EXPECT_EQ(tvx::testing::PathsBelow(dir_.File("disk")).size(), 0u);
}
#endif

TEST_F(OpenAddTest, AddAppendsTheChosenFilesAndListsThemAll) {
  const std::string container = MakeContainer({"a.txt", "b.txt"});
  Preview(container);
  WriteFile(dir_.File("x.txt"), "x content");
  WriteFile(dir_.File("y.bin"), PatternBytes(70000, 9));
  UserPrompts::SetNextFileNames({Q(dir_.File("x.txt")), Q(dir_.File("y.bin")), Q(dir_.File("x.txt"))});
  List()->RunCommand(res::kCommandAddToContainer);
  EXPECT_EQ(Text(kIdProgressLabel), QStringLiteral("添加进度："));
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("共添加2个文件！")});  // x.txt named twice, added once
  EXPECT_EQ(Listed(container), (std::vector<std::string>{"a.txt", "b.txt", "x.txt", "y.bin"}));
  ASSERT_EQ(List()->rowCount(), 4);  // the list shows the container as it is now
  EXPECT_EQ(List()->item(3, 0)->text(), QStringLiteral("y.bin"));

  // The new rows open as the old ones do.
  DoubleClickRow(3);
  WaitIdle();
  EXPECT_EQ(ReadFile(Opened().string()), ReadFile(dir_.File("y.bin")));

  // A sealed container takes files the same way, after its directory.
  const std::string sealed = MakeSealedContainer({dir_.File("a.txt")}, Password("secret"));
  Preview(sealed);
  notes_.clear();
  UserPrompts::SetNextFileNames({Q(dir_.File("x.txt"))});
  List()->RunCommand(res::kCommandAddToContainer);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("共添加1个文件！")});
  EXPECT_EQ(Listed(sealed), (std::vector<std::string>{"a.txt", "x.txt"}));
  EXPECT_EQ(List()->rowCount(), 2);
}

TEST_F(OpenAddTest, AddRefusalsAndFailuresLeaveTheContainerAsItWas) {
  const std::string container = MakeContainer({"a.txt", "b.txt"});
  WriteFile(dir_.File("x.txt"), "x");
  fs::create_directory(dir_.path() / "folder");
  const std::string before = ReadFile(container);
  struct Case {
    const char* what;
    std::string container;
    QString password;
    QStringList chosen;
    QString note;  // the start of the one note shown
  };
  const Case cases[] = {
      {"picker cancelled", container, "secret", {}, QString()},
      {"a folder", container, "secret", {Q(dir_.File("x.txt")), Q(dir_.File("folder"))},
       QStringLiteral("不能添加文件夹，请选择文件！")},
      {"the container itself", container, "secret", {Q(container)}, QStringLiteral("不能把加密文件本身添加到其中！")},
      {"wrong password", container, "nope", {Q(dir_.File("x.txt"))}, QStringLiteral("密码错误，解密失败！")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Preview(c.container);
    Type(kIdPasswordEdit, c.password);
    notes_.clear();
    UserPrompts::SetNextFileNames(c.chosen);
    List()->RunCommand(res::kCommandAddToContainer);
    WaitIdle();
    if (c.note.isEmpty()) {
      EXPECT_TRUE(notes_.isEmpty());
    } else {
      ASSERT_EQ(notes_.size(), 1);
      EXPECT_TRUE(notes_[0].startsWith(c.note)) << notes_[0].toStdString();
    }
  }
  EXPECT_TRUE(ReadFile(container) == before);
}

}  // namespace
}  // namespace tvx::ui::testing
