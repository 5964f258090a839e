// Msg2's two lines and FileExist's answers, driven through the real widgets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "res/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/dialogs/elided_label.h"
#include "ui/dialogs/file_exist.h"
#include "ui/dialogs/msg2.h"

namespace tvx::ui {
namespace {

template <typename T = QWidget>
T* Find(QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

QLabel* Line(QWidget& dialog, int id) {
  auto* label = Find<QLabel>(dialog, id);
  EXPECT_NE(label, nullptr) << id;
  return label;
}

TEST(Msg2, SplitsAfterTwentyCharacters) {
  const QString twenty = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
  const QString longPath = QStringLiteral("文件：/home/user/文档/年度报告/二〇二六/终稿/附件/"
                                          "一个很长的文件名.docx不是加密文件，解密失败！");
  const struct {
    QString message, line1, line2;
  } cases[] = {
      {QStringLiteral("加密成功！"), QStringLiteral("加密成功！"), ""},
      {"", "", ""},
      {twenty, twenty, ""},
      {twenty + QStringLiteral("完"), twenty, QStringLiteral("完")},
      {longPath, longPath.left(20), longPath.mid(20)},
      // A character outside the BMP counts once and is never split in two.
      {QStringLiteral("一二三四五六七八九十一二三四五六七八九😀完"),
       QStringLiteral("一二三四五六七八九十一二三四五六七八九😀"), QStringLiteral("完")},
  };
  for (const auto& c : cases) {
    Msg2 dialog;
    dialog.SetMessage(c.message);
    EXPECT_EQ(dialog.Message(), c.message);
    EXPECT_EQ(Line(dialog, kIdNoteFirstLine)->text(), c.line1) << c.message.toStdString();
    EXPECT_EQ(Line(dialog, kIdNoteSecondLine)->text(), c.line2) << c.message.toStdString();
  }
}

TEST(Msg2, LongSecondLineKeepsItsEndVisible) {
  Msg2 dialog;
  const QString tail = QStringLiteral("不是加密文件，解密失败！");
  dialog.SetMessage(QStringLiteral("文件：") + QString(200, QChar('x')) + tail);
  auto* line2 = Find<ElidedLabel>(dialog, kIdNoteSecondLine);
  ASSERT_NE(line2, nullptr);
  const QString shown = line2->ShownText();
  EXPECT_LT(shown.size(), line2->text().size());
  EXPECT_TRUE(shown.endsWith(tail)) << shown.toStdString();
}

TEST(Msg2, LayoutFollowsTemplate) {
  Msg2 dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Talvix提示"));
  EXPECT_EQ(dialog.size(), QSize(553, 142));  // 316 x 81 dialog units
  auto* close = Find<QPushButton>(dialog, kIdNoteCloseButton);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QStringLiteral("关闭"));
  EXPECT_EQ(close->geometry(), QRect(453, 105, 88, 25));
  EXPECT_TRUE(close->isDefault());
  EXPECT_EQ(Line(dialog, kIdNoteFirstLine)->geometry(), QRect(91, 32, 418, 14));
  EXPECT_EQ(Line(dialog, kIdNoteSecondLine)->geometry(), QRect(91, 63, 418, 14));
  auto* icon = dialog.findChild<QLabel*>(QStringLiteral("icon%1").arg(res::kIconInformation));
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());
}

TEST(Msg2, CloseButtonAndKeysEndIt) {
  for (int key : {int{Qt::Key_Return}, int{Qt::Key_Escape}, 0}) {
    Msg2 dialog;
    dialog.SetMessage(QStringLiteral("加密成功！"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    if (key == 0) {
      QTest::mouseClick(Find<QPushButton>(dialog, kIdNoteCloseButton), Qt::LeftButton);
    } else {
      QTest::keyClick(&dialog, static_cast<Qt::Key>(key));
    }
    EXPECT_FALSE(dialog.isVisible()) << key;
  }
}

TEST(FileExist, QuestionNamesTheFile) {
  FileExist dialog;
  QLabel* question = Line(dialog, kIdFileExistQuestion);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Talvix提示"));
  EXPECT_EQ(dialog.size(), QSize(707, 140));  // 404 x 80 dialog units
  EXPECT_EQ(question->text(), QStringLiteral("当前文件已存在，是否覆盖？"));
  dialog.SetFile(QStringLiteral("C:\\out\\a.txt"));
  EXPECT_EQ(question->text(), QStringLiteral("当前文件C:\\out\\a.txt已存在，是否覆盖？"));
  dialog.SetFile(QStringLiteral("/tmp/%1 报告.txt"));
  EXPECT_EQ(question->text(), QStringLiteral("当前文件/tmp/%1 报告.txt已存在，是否覆盖？"));
}

TEST(FileExist, ButtonsFollowTemplate) {
  FileExist dialog;
  const struct { int id; const char* text; int x; } buttons[] = {
      {kIdYesToAllButton, "全是", 74}, {kIdYesButton, "是", 142}, {kIdNoButton, "否", 210},
      {kIdNoToAllButton, "全否", 278}};
  for (const auto& b : buttons) {
    auto* button = Find<QPushButton>(dialog, b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
    EXPECT_EQ(button->geometry(), QRect(DialogUnitsToPixels(b.x), DialogUnitsToPixels(59), 88, 25));
    EXPECT_EQ(button->isDefault(), b.id == kIdYesButton);
    EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  }
}

// Every way out of the dialog and the answer it leaves.
TEST(FileExist, EveryAnswer) {
  enum class Way { kClick, kKey, kClose };
  const struct {
    Way way;
    int button;  // 0: none
    Qt::Key key;
    OverwriteAnswer answer;
  } cases[] = {
      {Way::kClick, kIdYesToAllButton, Qt::Key_unknown, OverwriteAnswer::kYesToAll},
      {Way::kClick, kIdYesButton, Qt::Key_unknown, OverwriteAnswer::kYes},
      {Way::kClick, kIdNoButton, Qt::Key_unknown, OverwriteAnswer::kNo},
      {Way::kClick, kIdNoToAllButton, Qt::Key_unknown, OverwriteAnswer::kNoToAll},
      {Way::kKey, 0, Qt::Key_Escape, OverwriteAnswer::kYes},
      {Way::kKey, 0, Qt::Key_Return, OverwriteAnswer::kYes},
      {Way::kKey, 0, Qt::Key_Enter, OverwriteAnswer::kYes},
      {Way::kClose, 0, Qt::Key_unknown, OverwriteAnswer::kYes},
  };
  for (const auto& c : cases) {
    FileExist dialog;
    dialog.SetFile(QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(dialog.AnswerValue(), OverwriteAnswer::kYes);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);
    switch (c.way) {
      case Way::kClick: QTest::mouseClick(Find<QPushButton>(dialog, c.button), Qt::LeftButton); break;
      case Way::kKey: QTest::keyClick(QApplication::focusWidget(), c.key); break;
      case Way::kClose: dialog.close(); break;
    }
    EXPECT_EQ(finished.size(), 1) << static_cast<int>(c.way) << " " << c.key;
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.AnswerValue(), c.answer) << c.button << " " << c.key;
  }
}

// Escape after a button chose would not happen, but Escape never changes a given answer.
TEST(FileExist, CancelKeepsAnEarlierAnswer) {
  FileExist dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(Find<QPushButton>(dialog, kIdNoButton), Qt::LeftButton);
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.AnswerValue(), OverwriteAnswer::kNo);
}

}  // namespace
}  // namespace tvx::ui
