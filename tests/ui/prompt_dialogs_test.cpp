// Msg2's wrapped, selectable message and FileExist's answers, driven through the real widgets.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QSignalSpy>
#include <QTest>

#include "res/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/dialogs/elided_label.h"
#include "ui/dialogs/file_exist.h"
#include "ui/dialogs/msg2.h"

namespace tvx::ui {
namespace {

// Controls are found by an object name equal to their decimal control id, so the dialogs must name
// their children that way. The result is null if no child has that name.
template <typename T = QWidget>
T* Find(QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

// EXPECT rather than ASSERT records a failure that names the id, and the function still returns to
// its caller.
QLabel* Line(QWidget& dialog, int id) {
  auto* label = Find<QLabel>(dialog, id);
  EXPECT_NE(label, nullptr) << id;
  return label;
}

QTextEdit* TextBox(QWidget& dialog) {
  auto* box = Find<QTextEdit>(dialog, kIdNoteFirstLine);
  EXPECT_NE(box, nullptr);
  return box;
}

// The text of each line the box shows, in order.
QStringList ShownLines(QTextEdit& box) {
  QStringList lines;
  for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      lines << block.text().mid(line.textStart(), line.textLength());
    }
  }
  return lines;
}

// The whole message shows, wrapped at the box's width and never inside a path's folder name that
// would fit a line; the window grows for it, and a short one keeps the template's size.
TEST(Msg2, WrapsAtTheWindowsWidthAndShowsTheWholeMessage) {
  {
    Msg2 dialog;
    dialog.SetMessage(QStringLiteral("加密成功！"));
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(553, 142));
    EXPECT_EQ(ShownLines(*TextBox(dialog)), QStringList{QStringLiteral("加密成功！")});
  }
  // The long folder names make a line break fall near "Documents" and
  // "annual-report-final-version". The checks at 620-621 fail if a line is broken inside one of
  // them.
  const QString path = QStringLiteral("/home/me/Documents/out/") + QString(12, u'x') + QStringLiteral("/") +
                       QStringLiteral("annual-report-final-version/attachments/fake.code");
  const QString message = QStringLiteral("文件：") + path + QStringLiteral("不是加密文件，解密失败！\n") +
                          QStringLiteral("“") + path + QStringLiteral("”不是TVXEncode加密文件");
  Msg2 dialog;
  dialog.SetMessage(message);
  dialog.show();
  QTextEdit* box = TextBox(dialog);
  // The box holds the message unchanged, so nothing is elided or replaced.
  EXPECT_EQ(box->toPlainText(), message);
  const QStringList lines = ShownLines(*box);
  EXPECT_GT(lines.size(), 2);
  // Blocks drop their newline, so the joined lines equal the message without it. This proves
  // wrapping neither loses nor adds characters.
  EXPECT_EQ(lines.join(QString()), QString(message).remove(u'\n'));
  for (const QString& line : lines) {
    EXPECT_FALSE(line.endsWith(QStringLiteral("Docume"))) << line.toStdString();
    EXPECT_FALSE(line.endsWith(QStringLiteral("annual-rep"))) << line.toStdString();
  }
  // Every line shows: the box is as high as its text, and the button moved down below it.
  EXPECT_GT(dialog.height(), 142);
  EXPECT_GE(box->height(), static_cast<int>(box->document()->size().height()));
  // A scroll-bar maximum of 0 means no part of the text is hidden.
  EXPECT_EQ(box->verticalScrollBar()->maximum(), 0);
  // geometry().bottom() is the box's last pixel row, so a greater y means the button starts below
  // the box.
  EXPECT_GT(Find<QPushButton>(dialog, kIdNoteCloseButton)->y(), box->geometry().bottom());
}

TEST(Msg2, AMessageTallerThanTheScreenScrolls) {
  Msg2 dialog;
  QString message;
  // Four hundred lines are taller than any screen. The dialog must stop at the available height
  // and let the box scroll instead.
  for (int i = 0; i < 400; ++i) message += QStringLiteral("第%1行：一个很长的消息。\n").arg(i);
  dialog.SetMessage(message);
  dialog.show();
  EXPECT_LE(dialog.frameGeometry().height(), dialog.screen()->availableGeometry().height());
  EXPECT_GT(TextBox(dialog)->verticalScrollBar()->maximum(), 0);
}

TEST(Msg2, TheTextCanBeSelectedAndCopied) {
  Msg2 dialog;
  const QString message = QStringLiteral("文件：/tmp/x.code不是加密文件，解密失败！");
  dialog.SetMessage(message);
  dialog.show();
  QTextEdit* box = TextBox(dialog);
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  box->selectAll();
  box->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), message);
}

TEST(Msg2, LayoutFollowsTemplate) {
  Msg2 dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Talvix提示"));
  // The template's 316 x 81 units give 553 x 142 pixels. The close button and text box rectangles
  // below are also checked in pixels.
  EXPECT_EQ(dialog.size(), QSize(553, 142));  // 316 x 81 dialog units
  auto* close = Find<QPushButton>(dialog, kIdNoteCloseButton);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QStringLiteral("关闭"));
  EXPECT_EQ(close->geometry(), QRect(453, 105, 88, 25));
  EXPECT_TRUE(close->isDefault());
  // One text box over the template's two lines.
  EXPECT_EQ(TextBox(dialog)->geometry(), QRect(91, 32, 418, 45));
  // The icon label is named "icon" followed by the icon's id, not by a control id.
  auto* icon = dialog.findChild<QLabel*>(QStringLiteral("icon%1").arg(res::kIconInformation));
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->pixmap().isNull());
}

TEST(Msg2, CloseButtonAndKeysEndIt) {
  // Each pass uses a fresh dialog. 0 stands for clicking the close button; the braces turn the key
  // enums into plain ints for the list.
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
  // "%1" must appear literally, showing that the path is inserted as plain text and is not treated
  // as a format argument.
  dialog.SetFile(QStringLiteral("/tmp/%1 报告.txt"));
  EXPECT_EQ(question->text(), QStringLiteral("当前文件/tmp/%1 报告.txt已存在，是否覆盖？"));
}

TEST(FileExist, ButtonsFollowTemplate) {
  FileExist dialog;
  // x values are template units 68 apart, converted by DialogUnitsToPixels, as is y 59. Width and
  // height are checked in pixels.
  const struct { int id; const char* text; int x; } buttons[] = {
      {kIdYesToAllButton, "全是", 74}, {kIdYesButton, "是", 142}, {kIdNoButton, "否", 210},
      {kIdNoToAllButton, "全否", 278}};
  for (const auto& b : buttons) {
    auto* button = Find<QPushButton>(dialog, b.id);
    ASSERT_NE(button, nullptr) << b.id;
    EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
    EXPECT_EQ(button->geometry(), QRect(DialogUnitsToPixels(b.x), DialogUnitsToPixels(59), 88, 25));
    // Only the Yes button is the default, so Return answers Yes. Every button must also accept Tab
    // focus.
    EXPECT_EQ(button->isDefault(), b.id == kIdYesButton);
    EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  }
}

// Every way out of the dialog and the answer it leaves.
TEST(FileExist, EveryAnswer) {
  // Each way to end the dialog must emit finished exactly once and leave an answer. Only the four
  // buttons choose an answer. Escape, Return, Enter and closing the window all leave kYes, the
  // value checked at 733 before anything is pressed.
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
      // Keys go to the focused widget, the way a real key press would.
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
  // Clicking No ends the dialog with kNo. It is then shown again and Escape is pressed, and the
  // earlier answer must survive.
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
