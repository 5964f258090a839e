// The main dialog's start state, its two modes, and the small commands that start no job.
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QSet>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <vector>


#include "dialog_fixture.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "ui/controls/transparent_static.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/password_mask_style.h"
#include "ui/tvx_encode_app.h"
#include "ui/web_addresses.h"

namespace tvx::ui::testing {
namespace {

using DialogStateTest = DialogTest;

const QPoint kBackgroundSpot(280, 8);  // free background between the radio buttons and the top edge

TEST_F(DialogStateTest, StartsInDecryptModeWithTheTemplatesTexts) {
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Talvix-文件加密（解密）工具"));
  EXPECT_EQ(dlg_->size(), QSize(558, 740));
  EXPECT_TRUE(Control<QRadioButton>(kIdDecryptRadio)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(kIdEncryptRadio)->isChecked());
  EXPECT_EQ(Text(kIdStartButton), QStringLiteral("开始解密文件"));
  EXPECT_EQ(Text(kIdCloseButton), QStringLiteral("关闭"));
  EXPECT_EQ(Text(kIdOutputLabel), QStringLiteral("生成文件："));
  EXPECT_EQ(Text(kIdAddOrSelectButton), QStringLiteral("选择加密文件"));
  EXPECT_EQ(Text(kIdRemoveOrPreviewButton), QStringLiteral("预览加密文件"));
  for (int hidden :
       {kIdSourceLabel, kIdProgressLabel, kIdStatusLabel, kIdCompressCheckBox, kIdSealedCheckBox, kIdProgressBar}) {
    EXPECT_FALSE(Visible(hidden)) << hidden;
  }
  EXPECT_TRUE(Control<QCheckBox>(kIdCompressCheckBox)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(kIdSealedCheckBox)->isChecked());
  EXPECT_EQ(List()->horizontalHeaderItem(3)->text(), QStringLiteral("原始文件路径"));
  EXPECT_TRUE(dlg_->IsIdle());
  // Laid out in dialog units of 1.75 pixels: the list at 7,65 and 305 x 222 units.
  EXPECT_EQ(List()->geometry(), QRect(12, 114, 534, 389));
}

// `tvxencode FILE`, as the file manager opens a container, starts in decrypt mode with FILE
// selected as "选择加密文件" would select it. More than one argument is a usage error.
TEST_F(DialogStateTest, AContainerOnTheCommandLineIsSelected) {
  WriteFile(dir_.File("box.code"), "Select container only opens the file");
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Q(dir_.path().string())));
  struct Case {
    const char* name;
    QStringList arguments;
    std::string container;  // empty: none selected
    QStringList notes;
  };
  const std::vector<Case> cases = {
      {"no argument", {}, "", {}},
      {"a container", {Q(dir_.File("box.code"))}, dir_.File("box.code"), {}},
      {"a path in the current folder", {"box.code"}, dir_.File("box.code"), {}},
      {"a file that is not there", {Q(dir_.File("gone.code"))}, "", {"文件打开失败！"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes_.clear();
    dlg_ = CTVXEncodeApp(c.arguments).CreateMainDialog();
    dlg_->show();
    EXPECT_FALSE(dlg_->IsEncryptMode());
    EXPECT_TRUE(Control<QRadioButton>(kIdDecryptRadio)->isChecked());
    EXPECT_EQ(dlg_->ContainerPath(), c.container);
    EXPECT_EQ(Visible(kIdSourceLabel), !c.container.empty());
    if (!c.container.empty()) {
      EXPECT_EQ(Text(kIdSourceLabel), QStringLiteral("源文件: ") + Q(c.container));
    }
    EXPECT_EQ(notes_, c.notes);
  }
  QDir::setCurrent(before);
  EXPECT_EQ(CTVXEncodeApp({Q(dir_.File("box.code")), Q(dir_.File("box.code"))}).InitInstance(), 2);
}

// The source line keeps a long container path's start and file name, "…" between, the whole
// line in its tool tip; a short path is shown whole.
TEST_F(DialogStateTest, TheSourceLineElidesALongPathInTheMiddle) {
  const std::string longName = std::string(150, 'n') + ".code";
  WriteFile(dir_.File("a.code"), "Select container only opens the file");
  WriteFile(dir_.File(longName), "Select container only opens the file");
  auto* line = Control<CTransparentStatic>(kIdSourceLabel);
  ASSERT_NE(line, nullptr);
  for (const std::string& name : {longName, std::string("a.code")}) {
    SCOPED_TRACE(name);
    dlg_->SelectContainer(Q(dir_.File(name)));
    const QString whole = QStringLiteral("源文件: ") + Q(dir_.File(name));
    ASSERT_EQ(line->text(), whole);
    const bool elided = name == longName;
    EXPECT_EQ(line->ShownText().contains(QChar(0x2026)), elided) << line->ShownText().toStdString();
    EXPECT_EQ(line->ToolTipText(), elided ? whole : QString());
    if (elided) {
      EXPECT_TRUE(line->ShownText().startsWith(QStringLiteral("源文件: ") + Q(dir_.File(name)).left(3)));
      EXPECT_TRUE(line->ShownText().endsWith(QStringLiteral("nnn.code")));
    } else {
      EXPECT_EQ(line->ShownText(), whole);
    }
  }
}

// The file dialogs format dates, sizes and types through the default locale, whatever LANG says.
TEST_F(DialogStateTest, StartUpMakesSimplifiedChineseTheDefaultLocale) {
  const QLocale before;
  QLocale::setDefault(QLocale::c());
  CTVXEncodeApp app;
  app.UseChinese();
  EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
  EXPECT_EQ(QLocale().language(), QLocale::Chinese);
  EXPECT_EQ(QLocale().script(), QLocale::SimplifiedHanScript);
  QLocale::setDefault(before);
}

// Qt's own pickers open large enough for their four columns, whichever kind is asked for.
TEST_F(DialogStateTest, QtsOwnPickersOpenWideEnoughForTheirColumns) {
  struct Case {
    const char* name;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"files", [] { UserPrompts::OpenFileNames(nullptr, QString(), QString()); }},
      {"a file", [] { UserPrompts::OpenFileName(nullptr, QString(), QString()); }},
      {"a file to save", [] { UserPrompts::SaveFileName(nullptr, QString(), QString(), QString()); }},
      {"a folder", [this] { UserPrompts::ExistingFolder(nullptr, QString(), Q(dir_.path().string())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QSize opened;
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
      auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(picker, nullptr);
      opened = picker->size();
      picker->reject();
    });
    c.open();
    EXPECT_EQ(opened, QSize(900, 600));
  }
}

// Dates in the program's Chinese, whatever the system locale; columns as wide as their contents;
// and what is picked in the fitted views is still what comes back.
TEST_F(DialogStateTest, QtsOwnPickersShowChineseDatesInColumnsThatFit) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  const std::string folder = *platform::Utf8ToNarrow(dir_.File("资料"));
  platform::FileSystem& fs = platform::RealFileSystem();
  ASSERT_EQ(fs.CreateDirectory(folder), platform::Error::kOk);
  const QDateTime stamp(QDate(2001, 2, 3), QTime(4, 5));
  // Through the platform layer: the C++ library of mingw cannot set a folder's times.
  ASSERT_EQ(fs.SetTimes(folder, stamp.toSecsSinceEpoch()), platform::Error::kOk);
  QString shownDate;
  std::vector<QHeaderView::ResizeMode> modes;
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    auto* view = picker->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    QModelIndex row;
    const bool listed = QTest::qWaitFor([&] {  // the folder is read in the background
      const QModelIndex parent = view->rootIndex();
      for (int r = 0; r < view->model()->rowCount(parent); ++r) {
        const QModelIndex name = view->model()->index(r, 0, parent);
        if (name.data().toString() == QStringLiteral("资料")) row = name;
      }
      return row.isValid();
    });
    ASSERT_TRUE(listed);
    shownDate = row.siblingAtColumn(3).data().toString();
    for (int column = 0; column < view->header()->count(); ++column) {
      modes.push_back(view->header()->sectionResizeMode(column));
    }
    view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    static_cast<QDialog*>(picker)->accept();
  });
  const QString picked = UserPrompts::ExistingFolder(nullptr, QString(), Q(dir_.path().string()));
  QLocale::setDefault(before);

  EXPECT_EQ(shownDate, QLocale(QLocale::Chinese, QLocale::China).toString(stamp, QLocale::ShortFormat));
  EXPECT_TRUE(shownDate.startsWith(QStringLiteral("2001/2/3"))) << shownDate.toStdString();
  EXPECT_EQ(modes, (std::vector<QHeaderView::ResizeMode>{QHeaderView::Stretch, QHeaderView::ResizeToContents,
                                                         QHeaderView::ResizeToContents,
                                                         QHeaderView::ResizeToContents}));
  EXPECT_EQ(QDir::cleanPath(picked), QDir::cleanPath(Q(dir_.File("资料"))));
}

TEST_F(DialogStateTest, ModeSwitchSetsEveryTextAndEmptiesTheBoxesOnAChange) {
  struct Mode {
    int radio;
    QString output, password, start, addSelect, removePreview, pathColumn;
    bool checkBox, sourceLine;
  };
  const Mode encrypt{kIdEncryptRadio, "生成文件：", "加密密码：", "开始加密文件", "添加文件", "移除选定文件", "文件路径", true, false};
  const Mode decrypt{kIdDecryptRadio, "生成路径：", "解密密码：", "开始解密文件", "选择加密文件", "预览加密文件", "原始文件路径", false, true};
  for (const Mode& mode : {encrypt, decrypt, encrypt}) {
    SCOPED_TRACE(mode.radio);
    Type(kIdOutputEdit, QStringLiteral("/somewhere"));
    Type(kIdPasswordEdit, QStringLiteral("pw"));
    Click(mode.radio);
    EXPECT_EQ(Text(kIdOutputEdit), QString());
    EXPECT_EQ(Text(kIdPasswordEdit), QString());
    EXPECT_EQ(Text(kIdOutputLabel), mode.output);
    EXPECT_EQ(Text(kIdPasswordLabel), mode.password);
    EXPECT_EQ(Text(kIdStartButton), mode.start);
    EXPECT_EQ(Text(kIdAddOrSelectButton), mode.addSelect);
    EXPECT_EQ(Text(kIdRemoveOrPreviewButton), mode.removePreview);
    EXPECT_EQ(List()->horizontalHeaderItem(3)->text(), mode.pathColumn);
    EXPECT_EQ(Visible(kIdCompressCheckBox), mode.checkBox);
    EXPECT_EQ(Visible(kIdSealedCheckBox), mode.checkBox);
    EXPECT_EQ(Visible(kIdSourceLabel), mode.sourceLine);
    for (int hidden : {kIdProgressLabel, kIdStatusLabel, kIdProgressBar}) {
      EXPECT_FALSE(Visible(hidden)) << hidden;
    }
    EXPECT_EQ(List()->rowCount(), 0);
  }
  // The mode already active keeps the boxes and shows its rows again.
  WriteFile(dir_.File("a.txt"), "abc");
  AddFiles({Q(dir_.File("a.txt"))});
  Type(kIdOutputEdit, QStringLiteral("/out.code"));
  Click(kIdEncryptRadio);
  EXPECT_EQ(Text(kIdOutputEdit), QStringLiteral("/out.code"));
  EXPECT_EQ(List()->rowCount(), 1);
  // Leaving the mode discards its rows.
  Click(kIdDecryptRadio);
  Click(kIdEncryptRadio);
  EXPECT_EQ(List()->rowCount(), 0);
  EXPECT_TRUE(dlg_->SourceRows().empty());
}

// Removed files leave the other rows' numbers alone; files added later number on from the
// highest number listed.
TEST_F(DialogStateTest, RemovingFilesKeepsTheOtherNumbersAndAddedFilesNumberOn) {
  for (const char* name : {"a", "b", "c", "d"}) WriteFile(dir_.File(name), name);
  AddFiles({Q(dir_.File("a")), Q(dir_.File("b")), Q(dir_.File("c"))});
  SelectRows({0, 2});
  Click(kIdRemoveOrPreviewButton);
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{2}));
  AddFiles({Q(dir_.File("d")), Q(dir_.File("a"))});
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{2, 3, 4}));
  SelectRows({2});
  List()->RunCommand(res::kCommandRemoveSelected);  // the list's menu removes the same way
  AddFiles({Q(dir_.File("c"))});
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{2, 3, 4}));
  std::vector<std::pair<std::int32_t, std::string>> rows;
  for (const FileRow& row : dlg_->SourceRows()) rows.emplace_back(row.number, row.path);
  EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::string>>{
                      {2, dir_.File("b")}, {3, dir_.File("d")}, {4, dir_.File("c")}}));
  EXPECT_EQ(List()->item(2, 0)->text(), QStringLiteral("c"));
}

// Tab walks the controls in the template's order and stops only where it gives a tab stop: never
// at a mode button, where Space would switch the mode and empty both boxes.
// Every control has its place in the tab order; of the mode buttons Tab stops at the checked one,
// and the arrow keys switch between them.
TEST_F(DialogStateTest, EveryControlHasATabStopAndTheModeButtonsTheirArrowKeys) {
  struct Mode {
    int radio;
    QStringList order;  // from the Start button on
  };
  const Mode modes[] = {
      {kIdDecryptRadio, {"2", "1001", "1004", "1005", "1006", "1009", "1016", "1010", "1017", "1003", "1"}},
      {kIdEncryptRadio,
       {"2", "1000", "1004", "1005", "1006", "1009", "1016", "1010", "1017", "1018", "1019", "1003", "1"}},
  };
  dlg_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.radio);
    Click(mode.radio);
    Control(kIdStartButton)->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (qsizetype step = 0; step < 2 * mode.order.size(); ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked, mode.order + mode.order);
  }
  // From the keyboard alone: an arrow key moves to the other mode and switches to it.
  Control(kIdEncryptRadio)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("1001"));
  EXPECT_FALSE(dlg_->IsEncryptMode());
  EXPECT_EQ(Text(kIdStartButton), QStringLiteral("开始解密文件"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_TRUE(dlg_->IsEncryptMode());
  EXPECT_EQ(Text(kIdStartButton), QStringLiteral("开始加密文件"));
}

// Alt with a letter reaches every control, no letter twice; the picture buttons have names.
TEST_F(DialogStateTest, AltKeysReachEveryControlWithoutClashesAndPictureButtonsHaveNames) {
  dlg_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  QStringList keys;
  for (const QShortcut* shortcut : dlg_->findChildren<QShortcut*>()) keys << shortcut->key().toString();
  EXPECT_EQ(keys.size(), 14);
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(u' ').toStdString();

  QTest::keyClick(dlg_.get(), Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(dlg_->IsEncryptMode());
  const struct { Qt::Key key; int focused; } focusKeys[] = {
      {Qt::Key_O, kIdOutputEdit}, {Qt::Key_P, kIdPasswordEdit}, {Qt::Key_L, kIdFileList}};
  for (const auto& k : focusKeys) {
    QTest::keyClick(dlg_.get(), k.key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::number(k.focused)) << k.key;
  }
  auto* compress = Control<QCheckBox>(kIdCompressCheckBox);
  QTest::keyClick(dlg_.get(), Qt::Key_C, Qt::AltModifier);
  EXPECT_FALSE(compress->isChecked());
  QTest::keyClick(dlg_.get(), Qt::Key_S, Qt::AltModifier);  // Start: its first check's note
  EXPECT_EQ(notes_, QStringList{QStringLiteral("请添加源文件！")});
  QTest::keyClick(dlg_.get(), Qt::Key_D, Qt::AltModifier);
  EXPECT_FALSE(dlg_->IsEncryptMode());

  EXPECT_EQ(Control(kIdWebButton)->accessibleName(), QStringLiteral("信息"));
  EXPECT_EQ(Control(kIdShowPasswordButton)->accessibleName(), QStringLiteral("密码可见"));
}

// The skinned controls that Tab reaches show that it has: a focus mark while they have the
// focus, gone when Tab moves on.
TEST_F(DialogStateTest, TabLeavesAFocusMarkOnTheSkinnedControls) {
  Click(kIdEncryptRadio);  // the check box shows in encrypt mode
  dlg_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
  for (int id : {kIdCompressCheckBox, kIdShowPasswordButton, kIdWebButton}) {
    SCOPED_TRACE(id);
    QWidget* control = Control(id);
    Control(kIdStartButton)->setFocus(Qt::OtherFocusReason);
    const QImage unfocused = control->grab().toImage();
    for (int step = 0; step < 20 && !control->hasFocus(); ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(control->hasFocus());
    EXPECT_NE(control->grab().toImage(), unfocused);
    QTest::keyClick(control, Qt::Key_Tab);
    EXPECT_EQ(control->grab().toImage(), unfocused);
  }
}

// The box never cuts a password: a sealed container takes 256 characters, in either mode.
TEST_F(DialogStateTest, PasswordBoxTakesLongPasswordsInBothModesAndTheToggleShowsOrMasksThem) {
  const QString forty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
  for (int radio : {kIdDecryptRadio, kIdEncryptRadio}) {
    SCOPED_TRACE(radio);
    Click(radio);
    Type(kIdPasswordEdit, forty);
    EXPECT_EQ(Text(kIdPasswordEdit), forty);
    EXPECT_EQ(Control<QLineEdit>(kIdPasswordEdit)->maxLength(), 256);
  }
  auto* box = Control<QLineEdit>(kIdPasswordEdit);
  EXPECT_TRUE(box->toolTip().contains(QStringLiteral("8个汉字"))) << box->toolTip().toStdString();
  EXPECT_EQ(box->echoMode(), QLineEdit::Password);
  Click(kIdShowPasswordButton);
  EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
  Click(kIdShowPasswordButton);
  EXPECT_EQ(box->echoMode(), QLineEdit::Password);
  EXPECT_EQ(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), 0x25CF);
}

// Sixteen dots fit the box: the cursor after the last one lies inside the text area and is as far
// from its left edge as the sixteen dots are wide, so nothing has scrolled out at the left.
TEST_F(DialogStateTest, SixteenMaskDotsFitThePasswordBoxWithoutScrolling) {
  auto* box = Control<QLineEdit>(kIdPasswordEdit);
  QStyleOptionFrame option;
  option.initFrom(box);
  option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
  const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
  for (bool showFirst : {false, true}) {  // as it starts, and masked again after being shown
    SCOPED_TRACE(showFirst ? "masked again" : "at the start");
    if (showFirst) {
      Click(kIdShowPasswordButton);
      Click(kIdShowPasswordButton);
    }
    Type(kIdPasswordEdit, QStringLiteral("abcdefghijklmnop"));
    ASSERT_EQ(box->echoMode(), QLineEdit::Password);
    const int masks = box->fontMetrics().horizontalAdvance(QString(16, QChar(0x25CF)));
    EXPECT_LE(masks, PasswordTextWidth(*box));
    const QRect cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_GE(cursor.left(), contents.left());
    EXPECT_LE(cursor.right(), contents.right());
    EXPECT_NEAR(cursor.center().x() - contents.left(), 2 + masks, 2) << "scrolled by the difference";
  }
  Click(kIdShowPasswordButton);
  EXPECT_EQ(box->font().pixelSize(), dlg_->font().pixelSize()) << "shown, in the dialog's size";
}

TEST_F(DialogStateTest, WebButtonAndAboutBoxOpenTheirPages) {
  Click(kIdWebButton);
  ASSERT_EQ(urls_.size(), 1);
  EXPECT_EQ(urls_[0], QUrl(QString::fromLatin1(kDownloadPage)));
  EXPECT_EQ(urls_[0].scheme(), QStringLiteral("https"));
  EXPECT_TRUE(urls_[0].path().endsWith(QStringLiteral("/cop5/down/down8.asp")));
  EXPECT_TRUE(notes_.isEmpty());

  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 Talvix-文件加密器"));
  auto* link = about.findChild<QLabel*>(QString::number(kIdAboutLink));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->toolTip(), QString::fromLatin1(kHomePage));
  emit link->linkActivated(QString::fromLatin1(kHomePage));
  EXPECT_EQ(urls_.value(1), QUrl(QString::fromLatin1(kHomePage)));
}

// Without a browser both pages leave a note with the address to type in; one failure is one note.
TEST_F(DialogStateTest, APageNoBrowserOpensLeavesANoteWithItsAddress) {
  CAboutDlg about;
  auto* link = about.findChild<QLabel*>(QString::number(kIdAboutLink));
  ASSERT_NE(link, nullptr);
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* address;
  };
  const Case cases[] = {
      {"the web button", [this] { Click(kIdWebButton); }, kDownloadPage},
      {"the about box's link", [link] { emit link->linkActivated(QString::fromLatin1(kHomePage)); },
       kHomePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes_.clear();
    UserPrompts::SetNextUrlFails();
    c.open();
    EXPECT_EQ(notes_, QStringList{QStringLiteral("无法打开浏览器，请手动访问：") + QString::fromLatin1(c.address)});
    c.open();  // the failure was for one call only
    EXPECT_EQ(notes_.size(), 1);
  }
  EXPECT_EQ(QUrl(QString::fromLatin1(kHomePage)).scheme(), QStringLiteral("https"));
}

// The background's menu holds the about entry, and choosing it opens the about box.
TEST_F(DialogStateTest, BackgroundMenuOpensTheAboutBox) {
  QStringList items;
  QString aboutTitle;
  QObject guard;  // no timer outlives the test when no menu comes
  QTimer::singleShot(0, &guard, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (const QAction* action : menu->actions()) {
      items << (action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    QTimer::singleShot(0, &guard, [&] {
      QWidget* about = QApplication::activeModalWidget();
      ASSERT_NE(qobject_cast<CAboutDlg*>(about), nullptr);
      aboutTitle = about->windowTitle();
      about->close();
    });
    menu->actions().constLast()->trigger();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, kBackgroundSpot, dlg_->mapToGlobal(kBackgroundSpot));
  QCoreApplication::sendEvent(dlg_.get(), &event);
  EXPECT_EQ(items, (QStringList{QStringLiteral("--"), QStringLiteral("关于 TVXEncode(&A)...")}));
  EXPECT_EQ(aboutTitle, QStringLiteral("关于 Talvix-文件加密器"));
}

// A mouse move over `window` by `by` from `spot`, with `buttons` held.
void MoveMouse(QWidget* window, const QPoint& spot, const QPoint& by, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(spot), QPointF(window->mapToGlobal(spot) + by),
                   Qt::NoButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
}

TEST_F(DialogStateTest, DraggingTheBackgroundMovesTheWindow) {
  dlg_->move(100, 100);
  QCoreApplication::processEvents();
  const QPoint before = dlg_->pos();
  QTest::mousePress(dlg_.get(), Qt::LeftButton, {}, kBackgroundSpot);
  MoveMouse(dlg_.get(), kBackgroundSpot, QPoint(40, 30), Qt::LeftButton);
  EXPECT_TRUE(dlg_->IsDraggingWindow());
  QTest::mouseRelease(dlg_.get(), Qt::LeftButton, {}, kBackgroundSpot + QPoint(40, 30));
  EXPECT_EQ(dlg_->pos(), before + QPoint(40, 30));
  EXPECT_FALSE(dlg_->IsDraggingWindow());
}

// The window manager's move as the dialog sees it: counted, and taken on where `managed`.
class WindowManagerMoveDialog : public CTVXEncodeDlg {
 public:
  bool managed = true;
  int started = 0;

 protected:
  bool StartSystemMove() override {
    ++started;
    return managed;
  }
};

// A tap on the background (a press and a release without a move between) moves nothing, with or
// without the window manager, and the next click reaches its button. Only a move with the button
// held starts the window's move, and the release ends it.
TEST_F(DialogStateTest, OnlyAMoveWithTheButtonHeldMovesTheWindow) {
  auto* dialog = new WindowManagerMoveDialog;
  dlg_.reset(dialog);
  dlg_->show();
  for (bool managed : {true, false}) {
    SCOPED_TRACE(managed);
    dialog->managed = managed;
    dialog->started = 0;
    urls_.clear();
    QTest::mousePress(dlg_.get(), Qt::LeftButton, {}, kBackgroundSpot);
    EXPECT_FALSE(dlg_->IsDraggingWindow());
    MoveMouse(dlg_.get(), kBackgroundSpot, QPoint(1, 0), Qt::LeftButton);  // a tap's jitter
    QTest::mouseRelease(dlg_.get(), Qt::LeftButton, {}, kBackgroundSpot);
    EXPECT_FALSE(dlg_->IsDraggingWindow());
    EXPECT_EQ(dialog->started, 0);
    Click(kIdWebButton);
    EXPECT_EQ(urls_.size(), 1);

    QTest::mousePress(dlg_.get(), Qt::LeftButton, {}, kBackgroundSpot);
    MoveMouse(dlg_.get(), kBackgroundSpot, QPoint(30, 0), Qt::LeftButton);
    MoveMouse(dlg_.get(), kBackgroundSpot, QPoint(60, 0), Qt::LeftButton);
    EXPECT_EQ(dialog->started, 1);
    EXPECT_EQ(dlg_->IsDraggingWindow(), !managed);
    QTest::mouseRelease(dlg_.get(), Qt::LeftButton, {}, kBackgroundSpot);
    EXPECT_FALSE(dlg_->IsDraggingWindow());
    EXPECT_EQ(dialog->started, 1);
  }
}

TEST_F(DialogStateTest, DroppedFilesAreAddedOrSelectedLikeTheButtonsDo) {
  WriteFile(dir_.File("a.txt"), "a");
  WriteFile(dir_.File("b.txt"), "bb");
  WriteFile(dir_.File("c.code"), "c");
  Click(kIdEncryptRadio);
  const QPoint onList = List()->geometry().center();
  Drop(onList, {Q(dir_.File("a.txt")), Q(dir_.File("b.txt")), Q(dir_.File("a.txt"))});
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{1, 2}));
  Drop(QPoint(5, 5), {Q(dir_.File("c.code"))});  // not on the list: ignored
  EXPECT_EQ(List()->rowCount(), 2);

  Click(kIdDecryptRadio);
  Drop(QPoint(5, 5), {Q(dir_.File("c.code"))});
  EXPECT_EQ(dlg_->ContainerPath(), dir_.File("c.code"));
  EXPECT_EQ(Text(kIdSourceLabel), QStringLiteral("源文件: ") + Q(dir_.File("c.code")));
  EXPECT_TRUE(Visible(kIdSourceLabel));
}

}  // namespace
}  // namespace tvx::ui::testing

namespace tvx::ui::testing {
namespace {

TEST_F(DialogStateTest, TheSealedCheckBoxSaysWhereSuchFilesOpenAndNeverCutsThePassword) {
  Click(kIdEncryptRadio);
  auto* sealed = Control<QCheckBox>(kIdSealedCheckBox);
  EXPECT_TRUE(sealed->text().contains(QStringLiteral("只能用本程序打开"))) << sealed->text().toStdString();
  // The default's limits are named where the format is chosen.
  for (const QString& part : {QStringLiteral("经典格式"), QStringLiteral("防止随意查看"), QStringLiteral("完整路径"),
                              QStringLiteral("attacker")}) {
    EXPECT_TRUE(sealed->toolTip().contains(part)) << part.toStdString() << ": " << sealed->toolTip().toStdString();
  }
  // Unticking it leaves a typed password as it is: Start says when the classic format cannot take it.
  sealed->setChecked(true);
  Type(kIdPasswordEdit, QStringLiteral("a-password-of-twenty"));
  sealed->setChecked(false);
  EXPECT_EQ(Text(kIdPasswordEdit), QStringLiteral("a-password-of-twenty"));
}

}  // namespace
}  // namespace tvx::ui::testing
