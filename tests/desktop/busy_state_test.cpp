// The dialog while something runs and right after: what is locked during a job, a preview that
// leaves the window responsive, and the status line and pickers in the program's words.
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include "dialog_fixture.h"
#include "jobs/job_notify_event.h"
#include "ui/file_picker_fit.h"

namespace tvx::ui::testing {
namespace {

using BusyStateTest = DialogTest;

// While a job runs, its inputs and the list's menu are locked, as the guide says.
TEST_F(BusyStateTest, AJobLocksItsInputsAndTheListsMenu) {
  WriteFile(dir_.File("big.bin"), PatternBytes(48 << 20, 7));
  AddFiles({Q(dir_.File("big.bin"))});
  Control<QCheckBox>(kIdCompressCheckBox)->setChecked(false);
  Type(kIdOutputEdit, Q(dir_.File("big.code")));
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  Click(kIdStartButton);
  ASSERT_FALSE(dlg_->IsIdle());
  for (int id : {kIdCompressCheckBox, kIdSealedCheckBox, kIdOutputEdit, kIdPasswordEdit}) {
    EXPECT_FALSE(Control(id)->isEnabled()) << id;
  }
  bool menuOpened = false;
  QTimer::singleShot(200, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      menuOpened = true;
      popup->close();
    }
  });
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), List()->mapToGlobal(QPoint(20, 20)));
  QCoreApplication::sendEvent(List()->viewport(), &menu);
  QTest::qWait(300);
  EXPECT_FALSE(menuOpened);
  WaitIdle();
  for (int id : {kIdCompressCheckBox, kIdSealedCheckBox, kIdOutputEdit, kIdPasswordEdit}) {
    EXPECT_TRUE(Control(id)->isEnabled()) << id;
  }
}

// A sealed container's key derivation runs off the window's thread: Preview returns at once with
// a busy cursor and the commands locked, and the rows come when the listing is done.
TEST_F(BusyStateTest, ASealedPreviewLeavesTheWindowResponsive) {
  WriteFile(dir_.File("a.txt"), "a");
  const std::string container = MakeSealedContainer({dir_.File("a.txt")}, "secret");

  UserPrompts::SetNextFileName(Q(container));
  Click(kIdAddOrSelectButton);
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  Click(kIdRemoveOrPreviewButton);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_FALSE(Control(kIdRemoveOrPreviewButton)->isEnabled());
  EXPECT_EQ(List()->rowCount(), 0);
  WaitIdle();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(List()->rowCount(), 1);
  EXPECT_TRUE(Control(kIdRemoveOrPreviewButton)->isEnabled());
}

// The older decoder's entries join the output folder with one separator, typed with or without.
TEST_F(BusyStateTest, TheOlderFormatsStatusLineJoinsFolderAndName) {
  for (const QString& folder : {QStringLiteral("/out"), QStringLiteral("/out/")}) {
    SCOPED_TRACE(folder.toStdString());
    Type(kIdOutputEdit, folder);
    Click(kIdStartButton);  // refreshes m_strOutputPath, then stops at a check
    QCoreApplication::postEvent(dlg_.get(), new jobs::JobNotifyEvent(JN_LEGACY_WRITING, 0, "sub/a.txt"));
    QCoreApplication::sendPostedEvents(dlg_.get());
    EXPECT_EQ(Text(kIdStatusLabel), QStringLiteral("正在生成：/out/sub/a.txt"));
  }
}

// Qt's own picker names types and sizes in Chinese, whatever the system's language.
TEST_F(BusyStateTest, ThePickerShowsSizesAndTypesInChinese) {
  // As the program starts: its default locale Chinese, the system's left as it is.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  WriteFile(dir_.File("f.txt"), std::string(26, 'x'));
  std::filesystem::create_directory(dir_.path() / "folder");
  QFileDialog picker(nullptr, QString(), Q(dir_.path().string()));
  picker.setOption(QFileDialog::DontUseNativeDialog);
  picker.setViewMode(QFileDialog::Detail);
  FitPicker(picker);
  picker.show();
  auto* view = picker.findChild<QTreeView*>();
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  QElapsedTimer timer;
  timer.start();
  while (model->rowCount(view->rootIndex()) < 2 && timer.elapsed() < 5000) QTest::qWait(20);
  ASSERT_EQ(model->rowCount(view->rootIndex()), 2);
  for (int row = 0; row < 2; ++row) {
    const QString name = model->index(row, 0, view->rootIndex()).data().toString();
    const QString size = model->index(row, 1, view->rootIndex()).data().toString();
    const QString type = model->index(row, 2, view->rootIndex()).data().toString();
    if (name == QStringLiteral("folder")) {
      EXPECT_EQ(type, QStringLiteral("文件夹"));
    } else {
      EXPECT_EQ(size, QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(26));
      EXPECT_FALSE(size.contains(QStringLiteral("bytes"))) << size.toStdString();
      EXPECT_EQ(type, QStringLiteral("txt 文件"));
    }
  }
  QLocale::setDefault(before);
}

}  // namespace
}  // namespace tvx::ui::testing
