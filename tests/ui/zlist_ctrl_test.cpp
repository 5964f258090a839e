// The file list: columns of each view, rows from file rows, removal by number, the context
// menus and which command reaches the owner in which mode.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "res/resource.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/controls/zlist_owner.h"

namespace tvx::ui {
namespace {

// Records each owner call as a string, in call order. `encrypt` and `accepts` set what the owner
// reports to the list.
class RecordingOwner : public ZListOwner {
 public:
  bool encrypt = false;
  bool accepts = true;
  std::vector<std::string> calls;

  bool IsEncryptMode() const override { return encrypt; }
  void RemoveSelectedFiles() override { calls.push_back("remove"); }
  void SetAskDecryptScope(bool ask) override { calls.push_back(ask ? "ask=1" : "ask=0"); }
  void Start() override { calls.push_back("start"); }
  void DeleteFromContainer() override { calls.push_back("delete"); }
  void OpenFile(std::int32_t number) override { calls.push_back("open " + std::to_string(number)); }
  void OpenSelectedFile() override { calls.push_back("open selected"); }
  void AddToContainer() override { calls.push_back("add"); }
  bool AcceptsCommands() const override { return accepts; }
};

// Row n is named "filen.txt" under "/data/" and has a size of 5001 bytes, which is shown as "5K".
jobs::FileRowList Rows(std::initializer_list<int> numbers) {
  jobs::FileRowList rows;
  for (int n : numbers) {
    const std::string name = "file" + std::to_string(n) + ".txt";
    rows.push_back({n, name, 5001, 0, "/data/" + name});
  }
  return rows;
}

// The row numbers kept by the list, from the top row down.
std::vector<std::int32_t> ItemDataOf(const ZListCtrl& list) {
  std::vector<std::int32_t> data;
  for (int row = 0; row < list.rowCount(); ++row) data.push_back(list.ItemData(row));
  return data;
}

// A list sized like its dialog control, with a recording owner and columns set up before each
// test.
class ZListCtrlTest : public testing::Test {
 protected:
  void SetUp() override {
    list_.setGeometry(0, 0, 534, 389);  // 305 x 222 dialog units
    // The owner is attached before SetupColumns, and every test sees it.
    list_.SetOwner(&owner_);
    list_.SetupColumns();
  }
  ZListCtrl list_;
  RecordingOwner owner_;
};

// Switching views twice, decrypt to encrypt and back, gives four left-aligned columns each time.
// Only the last title differs, and the last column takes what is left of the client width.
TEST_F(ZListCtrlTest, ColumnsOfEachView) {
  const int client = list_.contentsRect().width();
  for (bool encrypt : {false, true, false}) {
    // Rows are added before each switch to check that setting up the columns again removes them.
    list_.AppendRows(Rows({0, 1}));
    list_.SetEncryptView(encrypt);
    list_.SetupColumns();
    EXPECT_EQ(list_.rowCount(), 0) << "a mode switch empties the list";
    ASSERT_EQ(list_.columnCount(), 4);
    const QString titles[] = {"文件名", "文件长度", "创建时间", encrypt ? "文件路径" : "原始文件路径"};
    // 120 + 80 + 120 = 320 pixels go to the first three columns; the last takes the client width
    // less 340.
    const int widths[] = {120, 80, 120, client - 340};
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(list_.horizontalHeaderItem(c)->text(), titles[c]) << c;
      EXPECT_EQ(list_.columnWidth(c), widths[c]) << c;
      EXPECT_EQ(list_.horizontalHeaderItem(c)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    }
  }
  EXPECT_TRUE(list_.showGrid());
  EXPECT_EQ(list_.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list_.selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(ZListCtrlTest, RowsShowFormattedFieldsAndKeepTheirNumbers) {
  // GB18030 bytes of 报告.txt and /文档/报告.txt; a size of 5 GB.
  const jobs::FileRow row{7, "\xb1\xa8\xb8\xe6.txt", 5368709120u, 0, "/\xce\xc4\xb5\xb5/\xb1\xa8\xb8\xe6.txt"};
  // A span of one row is enough for ReplaceRows.
  list_.ReplaceRows({&row, 1});
  ASSERT_EQ(list_.rowCount(), 1);
  EXPECT_EQ(list_.item(0, 0)->text(), QStringLiteral("报告.txt"));
  EXPECT_EQ(list_.item(0, 1)->text(), QStringLiteral("5.4G"));
  // The time text depends on the process's time zone, so only its presence is checked.
  EXPECT_FALSE(list_.item(0, 2)->text().isEmpty());
  EXPECT_EQ(list_.item(0, 3)->text(), QStringLiteral("/文档/报告.txt"));
  // The row keeps its number 7 as item data, apart from its position.
  EXPECT_EQ(list_.ItemData(0), 7);
  EXPECT_EQ(list_.item(0, 0)->flags() & Qt::ItemIsEditable, Qt::NoItemFlags);
}

// AppendRows adds after the existing rows in order. ReplaceRows drops them all, and an empty
// replacement leaves the list empty.
TEST_F(ZListCtrlTest, AppendKeepsRowsReplaceDropsThem) {
  list_.AppendRows(Rows({0, 1, 2}));
  list_.AppendRows(Rows({10, 11}));
  EXPECT_EQ(ItemDataOf(list_), (std::vector<std::int32_t>{0, 1, 2, 10, 11}));
  EXPECT_EQ(list_.item(4, 0)->text(), QStringLiteral("file11.txt"));
  EXPECT_EQ(list_.item(3, 1)->text(), QStringLiteral("5K"));

  list_.ReplaceRows(Rows({20}));
  EXPECT_EQ(ItemDataOf(list_), (std::vector<std::int32_t>{20}));
  list_.ReplaceRows({});
  EXPECT_EQ(list_.rowCount(), 0);
}

TEST_F(ZListCtrlTest, RemoveRowsByNumber) {
  const struct {
    std::initializer_list<int> rows;
    std::vector<std::int32_t> numbers, left;
  } cases[] = {
      {{0, 1, 2, 3, 4}, {1, 3}, {0, 2, 4}},
      {{0, 1, 2, 3, 4}, {3, 4}, {0, 1, 2}},  // adjacent rows at the end
      {{5, 5, 6}, {5}, {6}},                  // every row with the number
      {{0, 1}, {}, {0, 1}},
      {{0, 1}, {0, 1}, {}},
      {{0, 1}, {9}, {0, 1}},
  };
  // RemoveRowsByNumber returns how many rows are left: for example, removing 1 and 3 from five
  // rows leaves 3.
  for (const auto& c : cases) {
    list_.ReplaceRows(Rows(c.rows));
    EXPECT_EQ(list_.RemoveRowsByNumber(c.numbers), static_cast<int>(c.left.size()));
    EXPECT_EQ(ItemDataOf(list_), c.left);
  }
  list_.ReplaceRows(Rows({0, 1, 2, 3, 4}));
  list_.RemoveRowsByNumber(std::vector<std::int32_t>{1, 3});
  // After removing 1 and 3, row 1 holds number 2, and its name moved with it.
  EXPECT_EQ(list_.item(1, 0)->text(), QStringLiteral("file2.txt")) << "texts move with their rows";
}

// The encrypt view has one item. The decrypt view has five items and two separators, shown here as
// "--".
TEST_F(ZListCtrlTest, MenuOfEachView) {
  for (bool encrypt : {true, false}) {
    list_.SetEncryptView(encrypt);
    const std::unique_ptr<QMenu> menu = list_.CreateContextMenu();
    QStringList items;
    for (const QAction* action : menu->actions()) {
      items << (action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    if (encrypt) {
      EXPECT_EQ(items, QStringList{"移除选定文件(&R)"});
    } else {
      EXPECT_EQ(items, (QStringList{"打开(&O)", "--", "解密选定文件(&D)", "添加文件(&A)...", "--",
                                    "从加密文件中删除选定文件(&R)"}));
    }
  }
}

// Each command reaches the owner only in the owner's own mode; the list's view does not matter.
TEST_F(ZListCtrlTest, CommandsReachTheOwnerOnlyInTheirMode) {
  // 4711 is no menu command, so it reaches the owner as nothing at all.
  const struct {
    bool ownerEncrypt;
    int command;
    std::vector<std::string> calls;
  } cases[] = {
      {true, res::kCommandRemoveSelected, {"remove"}},
      {false, res::kCommandRemoveSelected, {}},
      {false, res::kCommandDecryptSelected, {"ask=0", "start"}},
      {true, res::kCommandDecryptSelected, {}},
      {false, res::kCommandDeleteSelected, {"delete"}},
      {true, res::kCommandDeleteSelected, {}},
      {false, res::kCommandOpenSelected, {"open selected"}},
      {true, res::kCommandOpenSelected, {}},
      {false, res::kCommandAddToContainer, {"add"}},
      {true, res::kCommandAddToContainer, {}},
      {false, 4711, {}},
  };
  // Each case runs under both views to show that the list's own view makes no difference.
  for (const auto& c : cases) {
    for (bool view : {true, false}) {
      owner_.encrypt = c.ownerEncrypt;
      owner_.calls.clear();
      list_.SetEncryptView(view);
      list_.RunCommand(c.command);
      EXPECT_EQ(owner_.calls, c.calls) << c.command << " owner encrypt " << c.ownerEncrypt;
    }
  }
  ZListCtrl orphan;
  orphan.RunCommand(res::kCommandDecryptSelected);  // no owner yet: nothing happens
}

// A right click selects the row under it, shows the menu, and the chosen item runs its command.
TEST_F(ZListCtrlTest, RightClickShowsTheMenuAndRunsTheChoice) {
  list_.AppendRows(Rows({0, 1, 2}));
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  QStringList shown;
  // QMenu::exec runs its own event loop inside the click, and this zero-time timer fires within
  // that loop while the menu is open.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (const QAction* action : menu->actions()) shown << action->text();
    for (int down = 0; down < 4; ++down) QTest::keyClick(menu, Qt::Key_Down);  // over the separators to delete
    QTest::keyClick(menu, Qt::Key_Return);
  });
  const QRect row2 = list_.visualRect(list_.model()->index(2, 1));
  // The visual rectangle is in viewport coordinates, while the event goes to the list's window, so
  // the point is mapped to the list.
  const QPoint at = list_.viewport()->mapTo(&list_, row2.center());
  QTest::mouseClick(list_.windowHandle(), Qt::RightButton, {}, at);
  EXPECT_EQ(list_.SelectedRows(), std::vector<int>{2});
  // Six actions, counting the separators, which have empty text.
  EXPECT_EQ(shown.size(), 6);
  EXPECT_EQ(owner_.calls, std::vector<std::string>{"delete"});
}

// A double click on a row opens that row's entry, in decrypt mode and while the owner is idle only.
TEST_F(ZListCtrlTest, ADoubleClickOpensTheRowsEntry) {
  // The double click goes straight to the viewport, so the point stays in viewport coordinates.
  list_.AppendRows(Rows({4, 5, 6}));
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  const QPoint row1 = list_.visualRect(list_.model()->index(1, 0)).center();
  const struct {
    bool encrypt, accepts;
    std::vector<std::string> calls;
  } cases[] = {{false, true, {"open 5"}}, {true, true, {}}, {false, false, {}}};
  for (const auto& c : cases) {
    owner_.encrypt = c.encrypt;
    owner_.accepts = c.accepts;
    owner_.calls.clear();
    QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(owner_.calls, c.calls) << c.encrypt << c.accepts;
  }
  owner_.encrypt = false;
  owner_.accepts = true;
  owner_.calls.clear();
  // (5,300) lies below the three rows, where no item is hit.
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, QPoint(5, 300));  // below the last row
  EXPECT_TRUE(owner_.calls.empty());
}

// The file name is far wider than the 120-pixel first column, so it gets a tool tip. The one-byte
// size and "/short" fit their columns and get none.
TEST_F(ZListCtrlTest, ToolTipShowsTextThatDoesNotFit) {
  const jobs::FileRow row{0, std::string(60, 'n') + ".txt", 1, 0, "/short"};
  list_.ReplaceRows({&row, 1});
  const auto centre = [&](int column) {
    return list_.visualRect(list_.model()->index(0, column)).center();
  };
  EXPECT_EQ(list_.ToolTipAt(centre(0)), QString(60, QChar('n')) + ".txt");
  EXPECT_TRUE(list_.ToolTipAt(centre(1)).isEmpty());
  EXPECT_TRUE(list_.ToolTipAt(centre(3)).isEmpty());
  EXPECT_TRUE(list_.ToolTipAt(QPoint(5, 300)).isEmpty()) << "below the last row";
}

// SelectedRows returns rows in ascending order, though row 3 was selected before row 1.
TEST_F(ZListCtrlTest, SelectedRowsInOrder) {
  list_.AppendRows(Rows({0, 1, 2, 3}));
  list_.selectionModel()->select(list_.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list_.selectionModel()->select(list_.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(list_.SelectedRows(), (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace tvx::ui
