// Folders in the dialog: with the sealed format a chosen or dropped folder is one row packed as a
// tree, and a sealed container's folder rows stand for their whole subtrees.
#include <QCheckBox>

#include "dialog_fixture.h"
#include "engine/container_operations.h"
#include "support/plain_context.h"

namespace tvx::ui::testing {
namespace {

class FoldersTest : public DialogTest {
 protected:
  // docs/ with two files and a subfolder holding a third; 1000 + 2000 + 3000 bytes.
  std::string MakeTree() {
    std::filesystem::create_directories(dir_.path() / "docs" / "sub");
    WriteFile(dir_.File("docs/one.txt"), PatternBytes(1000, 1));
    WriteFile(dir_.File("docs/two.txt"), PatternBytes(2000, 2));
    WriteFile(dir_.File("docs/sub/three.txt"), PatternBytes(3000, 3));
    WriteFile(dir_.File("top.txt"), PatternBytes(500, 4));
    return dir_.File("docs");
  }
  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < List()->rowCount(); ++row) texts << List()->item(row, column)->text();
    return texts;
  }
};

TEST_F(FoldersTest, ASealedEncryptionTakesAChosenOrDroppedFolderAsOneRow) {
  const std::string docs = MakeTree();
  Click(kIdEncryptRadio);
  // The classic format cannot pack a folder: it is left out with the batch's note.
  AddFiles({Q(docs)});
  EXPECT_EQ(notes_, QStringList{QStringLiteral("docs无法打开,将被忽略;")});
  EXPECT_EQ(List()->rowCount(), 0);
  notes_.clear();

  Control<QCheckBox>(kIdSealedCheckBox)->setChecked(true);
  AddFiles({Q(docs), Q(dir_.File("top.txt"))});
  Drop(List()->geometry().center(), {Q(docs)});  // already listed: once only
  EXPECT_TRUE(notes_.isEmpty()) << notes_.join(u' ').toStdString();
  EXPECT_EQ(Column(0), (QStringList{"docs", "top.txt"}));
  EXPECT_EQ(Column(1), (QStringList{"6K", "500B"}));  // the folder's files together
  EXPECT_EQ(Column(3), (QStringList{Q(docs), Q(dir_.File("top.txt"))}));
  EXPECT_FALSE(List()->item(0, 0)->icon().isNull());

  // Unticked again, Start says why it cannot go on.
  Control<QCheckBox>(kIdSealedCheckBox)->setChecked(false);
  UserPrompts::SetNextFileName(Q(dir_.File("tree.code")));
  Click(kIdBrowseButton);
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  Click(kIdStartButton);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("经典格式不能打包文件夹！请勾选“加固加密”，或移除文件夹。")});
  notes_.clear();

  Control<QCheckBox>(kIdSealedCheckBox)->setChecked(true);
  Click(kIdStartButton);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("加密成功！")});
  std::vector<ListedEntry> entries;
  ASSERT_TRUE(ListContainer(tvx::testing::PlainContext(platform::RealFileSystem()), dir_.File("tree.code"), "secret", &entries).ok());
  std::vector<std::string> tree;
  // The stored paths, which separate folders by "/" on every system.
  for (const ListedEntry& entry : entries) tree.push_back(entry.path.utf8());
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(tree, (std::vector<std::string>{"docs", "docs/one.txt", "docs/sub", "docs/sub/three.txt",
                                            "docs/two.txt", "top.txt"}));
}

// The preview shows folders as folders, and a folder row chosen for decrypt or delete takes its
// whole subtree with it.
TEST_F(FoldersTest, AFolderRowOfASealedPreviewStandsForItsSubtree) {
  const std::string docs = MakeTree();
  Click(kIdEncryptRadio);
  Control<QCheckBox>(kIdSealedCheckBox)->setChecked(true);
  AddFiles({Q(docs), Q(dir_.File("top.txt"))});
  const std::string container = MakeContainer({}, "tree.code");
  Preview(container);
  ASSERT_EQ(List()->rowCount(), 6);
  const QStringList names = Column(0);
  const int docsRow = static_cast<int>(names.indexOf(QStringLiteral("docs")));
  const int subRow = static_cast<int>(names.indexOf(QStringLiteral("docs/sub")));
  ASSERT_GE(docsRow, 0);
  ASSERT_GE(subRow, 0);
  EXPECT_EQ(List()->item(subRow, 1)->text(), QStringLiteral("3000B"));  // not "0B"
  EXPECT_FALSE(List()->item(subRow, 0)->icon().isNull());

  SelectRows({subRow});
  QStringList selected;
  for (int row : List()->SelectedRows()) selected << List()->item(row, 0)->text();
  EXPECT_EQ(selected, (QStringList{"docs/sub", "docs/sub/three.txt"}));

  const std::filesystem::path out = dir_.path() / "out";
  std::filesystem::create_directory(out);
  Type(kIdOutputEdit, Q(out.string()));
  List()->RunCommand(res::kCommandDecryptSelected);
  WaitIdle();
  EXPECT_TRUE(ReadFile((out / "docs" / "sub" / "three.txt").string()) == PatternBytes(3000, 3));

  notes_.clear();
  SelectRows({docsRow});
  UserPrompts::SetNextAnswer(QMessageBox::Ok);
  List()->RunCommand(res::kCommandDeleteSelected);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("共删除5个文件！")});
  std::vector<ListedEntry> entries;
  ASSERT_TRUE(ListContainer(tvx::testing::PlainContext(platform::RealFileSystem()), container, "secret", &entries).ok());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].treePath, "top.txt");
}

}  // namespace
}  // namespace tvx::ui::testing
