// Start checks the mode's inputs in a fixed order and shows the first failure; nothing starts.
#include <QDir>
#include <functional>

#include "dialog_fixture.h"
#include "engine/classic/encrypt.h"
#include "engine/container_operations.h"
#include "support/plain_context.h"

namespace tvx::ui::testing {
namespace {

using StartChecksTest = DialogTest;

// Each case uses a fresh dialog and expects exactly one note, from the first failing check. The
// dialog must be idle with Start enabled and the source unchanged. Each later case fills in what
// an earlier one lacked, so the cases walk the checks in their order.
TEST_F(StartChecksTest, EncryptModeChecksInOrder) {
  WriteFile(dir_.File("a.txt"), "source bytes");
  std::filesystem::create_directory(dir_.path() / "sub");
  std::error_code linked;
  // A hard link is the source file under another name, so the output check must compare files, not
  // spellings.
  std::filesystem::create_hard_link(dir_.path() / "a.txt", dir_.path() / "hard.txt", linked);
  ASSERT_FALSE(linked) << linked.message();
  struct Case {
    const char* name;
    bool addFile;
    QString output, password, note;
  };
  const QString a = Q(dir_.File("a.txt"));
  const QString out = Q(dir_.File("out.code"));
  const std::vector<Case> cases = {
      {"nothing at all", false, "", "", "请添加源文件！"},
      {"no files, the rest given", false, out, "pw", "请添加源文件！"},
      {"no output", true, "", "pw", "请选择生成文件！"},
      {"no password", true, out, "", "请输入加密密码！"},
      {"a password of blanks", true, out, "   ", "请输入加密密码！"},
      {"the output is a source", true, a, "pw", "源文件中不能包含生成文件！"},
      {"another spelling of a source", true, Q(dir_.File("sub/../a.txt")), "pw", "源文件中不能包含生成文件！"},
      {"a hard link to a source", true, Q(dir_.File("hard.txt")), "pw", "源文件中不能包含生成文件！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset(new CTVXEncodeDlg);
    dlg_->show();
    notes_.clear();
    // Cases without a file still select encrypt mode, through its radio button.
    if (c.addFile) {
      AddFiles({a});
    } else {
      Click(kIdEncryptRadio);
    }
    Type(kIdOutputEdit, c.output);
    Type(kIdPasswordEdit, c.password);
    Click(kIdStartButton);
    // Exactly one note is shown; a later failing check must not add a second one.
    EXPECT_EQ(notes_, QStringList{c.note});
    EXPECT_TRUE(dlg_->IsIdle());
    EXPECT_TRUE(Control(kIdStartButton)->isEnabled());
    EXPECT_EQ(ReadFile(dir_.File("a.txt")), "source bytes");
  }
  // No case may create the output, not even one that passes some checks before failing another.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.code")));
}

// A symbolic link that points at the source also counts as the source.
TEST_F(StartChecksTest, ASymbolicLinkToASourceIsNoOutput) {
  WriteFile(dir_.File("a.txt"), "source bytes");
  std::error_code linked;
  std::filesystem::create_symlink(dir_.path() / "a.txt", dir_.path() / "link.txt", linked);
  // When the system refuses to make the link, the test is skipped rather than failed.
  if (linked) {
    GTEST_SKIP() << "no symbolic link can be made here (" << linked.message()
                 << "): Windows gives them only to administrators and in developer mode, Wine to nobody";
  }
  AddFiles({Q(dir_.File("a.txt"))});
  Type(kIdOutputEdit, Q(dir_.File("link.txt")));
  Type(kIdPasswordEdit, QStringLiteral("pw"));
  Click(kIdStartButton);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("源文件中不能包含生成文件！")});
  EXPECT_TRUE(dlg_->IsIdle());
  EXPECT_EQ(ReadFile(dir_.File("a.txt")), "source bytes");
}

TEST_F(StartChecksTest, DecryptModeChecksInOrder) {
  const std::string container = MakeContainer({"a.txt", "b.txt"});
  WriteFile(dir_.File("file"), "x");
  struct Case {
    const char* name;
    bool chooseContainer;
    QString output, password;
    // Runs after the typing and before Start. It either queues a prompt answer or acts in place of
    // Start.
    std::function<void()> before;
    QString note;  // empty: no note
  };
  const QString folder = Q(dir_.path().string());
  // In the cancelled case the output box is empty, so Start opens the folder browser. The queued
  // null name stands for cancelling it, and no note is expected.
  const std::vector<Case> cases = {
      {"no container", false, folder, "secret", nullptr, "请选择源文件！"},
      {"browser cancelled", true, "", "secret", [] { UserPrompts::SetNextFileName(QString()); }, ""},
      {"output is a file", true, Q(dir_.File("file")), "secret", nullptr, "生成路径不是有效的文件路径！"},
      {"output is missing", true, Q(dir_.File("none")), "secret", nullptr, "生成路径不是有效的文件路径！"},
      {"no password", true, folder, "", nullptr, "请输入解密密码！"},
      {"menu without rows", true, folder, "secret",
       [this] { List()->RunCommand(res::kCommandDecryptSelected); }, "请选择需要解密的文件！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset(new CTVXEncodeDlg);
    dlg_->show();
    notes_.clear();
    if (c.chooseContainer) {
      UserPrompts::SetNextFileName(Q(container));
      Click(kIdAddOrSelectButton);
    }
    Type(kIdOutputEdit, c.output);
    Type(kIdPasswordEdit, c.password);
    if (c.before) c.before();
    // The menu case issues its command through its before step, which takes the place of clicking
    // Start.
    if (std::string(c.name) != "menu without rows") Click(kIdStartButton);
    // An empty note in a case means that no note at all is expected.
    EXPECT_EQ(notes_, c.note.isEmpty() ? QStringList() : QStringList{c.note});
    EXPECT_TRUE(dlg_->IsIdle());
    EXPECT_TRUE(Control(kIdStartButton)->isEnabled());
    // Browse also stays enabled after every refusal.
    EXPECT_TRUE(Control(kIdBrowseButton)->isEnabled());
  }
}

// A password of blanks is the empty password once its blanks are dropped. No new container gets
// it (above), but one another program made with it still opens.
TEST_F(StartChecksTest, APasswordOfBlanksStillOpensAContainerMadeWithIt) {
  // The container is written directly through the engine with the empty password, bypassing the
  // dialog's checks.
  WriteFile(dir_.File("a.txt"), "kept under the empty password");
  ASSERT_TRUE(EncryptFiles(tvx::testing::PlainContext(platform::RealFileSystem()), {{dir_.File("a.txt"), 1}},
                           dir_.File("blank.code"), CompressionMode::kStore, "")
                  .ok());
  // The source is removed so that the only a.txt afterwards is the decrypted one.
  std::filesystem::remove(dir_.File("a.txt"));
  std::filesystem::create_directory(dir_.path() / "out");
  // Three blanks are given as the password. No note and one listed row show that the header opened
  // with them.
  Preview(dir_.File("blank.code"), QStringLiteral("   "));
  EXPECT_TRUE(notes_.isEmpty());
  EXPECT_EQ(List()->rowCount(), 1);
  Type(kIdOutputEdit, Q((dir_.path() / "out").string()));
  Click(kIdStartButton);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密成功！")});
  EXPECT_EQ(ReadFile((dir_.path() / "out" / "a.txt").string()), "kept under the empty password");
}

// The root, a folder without a trailing separator and the same folder with one must each end up
// with exactly one separator. OutputFolder must report the same text as the box.
TEST_F(StartChecksTest, FolderBrowserResultEndsWithOneSeparator) {
  const std::string container = MakeContainer({"a.txt"});
  Click(kIdDecryptRadio);
  for (const QString& chosen : {QStringLiteral("/"), Q(dir_.path().string()), Q(dir_.path().string() + "/")}) {
    UserPrompts::SetNextFileName(chosen);
    Click(kIdBrowseButton);
    const QString box = Text(kIdOutputEdit);
    EXPECT_TRUE(box.endsWith(QDir::separator())) << box.toStdString();
    EXPECT_FALSE(box.endsWith(QString(2, QDir::separator()))) << box.toStdString();
    EXPECT_EQ(dlg_->OutputFolder(), box.toStdString());
  }
  // An empty box at Start opens the browser; its folder is then used.
  std::filesystem::create_directory(dir_.path() / "out");
  // Two names are queued in turn. The first is consumed by choosing the container, and the second
  // answers the browser that Start opens because the box is empty.
  Type(kIdOutputEdit, QString());
  UserPrompts::SetNextFileName(Q(container));
  Click(kIdAddOrSelectButton);
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  UserPrompts::SetNextFileName(Q((dir_.path() / "out").string()));
  Click(kIdStartButton);
  WaitIdle();
  // The browser's answer gets a separator appended, as the loop above requires.
  EXPECT_EQ(Text(kIdOutputEdit), Q(dir_.File("out")) + QDir::separator());
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密成功！")});
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "out" / "a.txt"));
}

// Answering No to the replace question leaves the dialog idle, shows no note and keeps the file's
// bytes.
TEST_F(StartChecksTest, ATypedExistingOutputIsReplacedOnlyAfterAskingFirst) {
  WriteFile(dir_.File("a.txt"), "source");
  WriteFile(dir_.File("keep.code"), "precious");
  AddFiles({Q(dir_.File("a.txt"))});
  Type(kIdOutputEdit, Q(dir_.File("keep.code")));
  Type(kIdPasswordEdit, QStringLiteral("pw"));
  UserPrompts::SetNextAnswer(QMessageBox::No);
  Click(kIdStartButton);
  EXPECT_TRUE(dlg_->IsIdle());
  EXPECT_TRUE(notes_.isEmpty());
  EXPECT_EQ(ReadFile(dir_.File("keep.code")), "precious");

  // A folder typed as the output is neither asked about nor removed; the job fails.
  std::filesystem::create_directory(dir_.path() / "folder.code");
  Type(kIdOutputEdit, Q(dir_.File("folder.code")));
  // A folder raises no question, so this Yes stays queued and is consumed only by the third Start.
  UserPrompts::SetNextAnswer(QMessageBox::Yes);  // would be taken by a question
  Click(kIdStartButton);
  WaitIdle();
  ASSERT_EQ(notes_.size(), 1);
  // Only the prefix is fixed; the rest of the note is the failure's own text.
  EXPECT_TRUE(notes_[0].startsWith(QStringLiteral("加密失败！\n"))) << notes_[0].toStdString();
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "folder.code"));

  notes_.clear();
  Type(kIdOutputEdit, Q(dir_.File("keep.code")));
  Click(kIdStartButton);  // the answer left waiting above says Yes
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("加密成功！")});
  // Listing the file with pw proves it was replaced by a container holding the single source.
  std::vector<ListedEntry> entries;
  EXPECT_TRUE(
      ListContainer(tvx::testing::PlainContext(platform::RealFileSystem()), dir_.File("keep.code"), "pw", &entries).ok());
  EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
}  // namespace tvx::ui::testing
