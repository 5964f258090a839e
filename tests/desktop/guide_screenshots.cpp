// Makes the user guide's pictures with the real dialog: encrypt mode with files and a folder
// chosen, the second password prompt, decrypt mode with a previewed container, and notes short
// and long. Usage: tvx_guide_screenshots OUTPUT_FOLDER
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "res/control_ids.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/dialogs/msg2.h"
#include "ui/dialogs/password_again.h"
#include "ui/file_picker_fit.h"
#include "ui/tvx_encode_app.h"
#include "ui/tvx_encode_dlg.h"
#include "ui/user_prompts.h"

namespace {

using namespace tvx::ui;

void Write(const QString& path, std::size_t size) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>('a' + i % 26));
}

template <typename T = QWidget>
T* Control(CTVXEncodeDlg& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

void Click(CTVXEncodeDlg& dialog, int id) { QTest::mouseClick(Control(dialog, id), Qt::LeftButton); }

void WaitIdle(CTVXEncodeDlg& dialog) {
  QElapsedTimer timer;
  timer.start();
  while (!dialog.IsIdle() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
}

bool Save(QWidget& widget, const QString& path) {
  QCoreApplication::processEvents();
  if (widget.grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The program's own start-up language: Chinese file dialogs, dates and sizes.
  CTVXEncodeApp program;
  program.UseChinese();
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  QTemporaryDir temp;
  // Deep enough that the source line shows its path elided in the middle.
  const QString docs = temp.path() + QStringLiteral("/我的文档/2026年度项目资料/客户合同与往来函件的扫描件及电子版本备份");
  QDir().mkpath(docs);
  const QStringList files = {docs + QStringLiteral("/年度报告.docx"), docs + QStringLiteral("/合同扫描.pdf"),
                             docs + QStringLiteral("/照片.jpg"), docs + QStringLiteral("/notes.txt")};
  const std::size_t sizes[] = {48000, 1520000, 2300000, 3200};
  for (int i = 0; i < files.size(); ++i) Write(files[i], sizes[i]);
  // A folder, which the sealed format packs as a tree.
  const QString scans = docs + QStringLiteral("/扫描件");
  QDir().mkpath(scans + QStringLiteral("/2025"));
  Write(scans + QStringLiteral("/2025/发票.pdf"), 820000);
  Write(scans + QStringLiteral("/收据.png"), 310000);
  QStringList notes;
  UserPrompts::SetNoteRecorder([&](const QString& note) { notes << note; });
  const QString container = docs + QStringLiteral("/资料.code");
  const QString password = QStringLiteral("Talvix2026Secret");  // all sixteen characters, as dots

  bool ok = true;
  {
    CTVXEncodeDlg dialog;
    dialog.show();
    Click(dialog, kIdEncryptRadio);
    Control<QAbstractButton>(dialog, kIdSealedCheckBox)->setChecked(true);
    UserPrompts::SetNextFileNames(files + QStringList{scans});
    Click(dialog, kIdAddOrSelectButton);
    UserPrompts::SetNextFileName(container);
    Click(dialog, kIdBrowseButton);
    QTest::keyClicks(Control<QLineEdit>(dialog, kIdPasswordEdit), password);
    ok &= Save(dialog, out + QStringLiteral("/encrypt-mode.png"));
    {
      PasswordAgain prompt(&dialog);
      QTest::keyClicks(prompt.findChild<QLineEdit*>(QString::number(kIdPasswordAgainEdit)), password);
      prompt.show();
      ok &= Save(prompt, out + QStringLiteral("/password-again.png"));
    }
    UserPrompts::SetNextPasswordAgain(password);
    Click(dialog, kIdStartButton);
    WaitIdle(dialog);
  }
  {
    CTVXEncodeDlg dialog;
    dialog.show();
    UserPrompts::SetNextFileName(container);
    Click(dialog, kIdAddOrSelectButton);
    Control<QLineEdit>(dialog, kIdOutputEdit)->setText(docs + QStringLiteral("/"));
    QTest::keyClicks(Control<QLineEdit>(dialog, kIdPasswordEdit), password);
    Click(dialog, kIdRemoveOrPreviewButton);
    WaitIdle(dialog);  // the listing runs off the window's thread
    auto* list = Control<ZListCtrl>(dialog, kIdFileList);
    list->selectionModel()->select(list->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ok &= Save(dialog, out + QStringLiteral("/decrypt-mode.png"));
  }
  {
    Msg2 message;
    message.SetMessage(notes.value(0));
    message.show();
    ok &= Save(message, out + QStringLiteral("/message.png"));
  }
  {
    // A note with its reason: the window grows to show it whole.
    const QString missing = docs + QStringLiteral("/已删除/资料.code");
    Msg2 message;
    message.SetMessage(QStringLiteral("文件：%1不是加密文件，解密失败！\n无法读取“%1”：文件或文件夹不存在").arg(missing));
    message.show();
    ok &= Save(message, out + QStringLiteral("/message-long.png"));
  }
  {
    // The open dialog as Select container shows it, in the folder that holds the files.
    QFileDialog picker(nullptr, QStringLiteral("选择源文件"), docs, QStringLiteral("Code Files(*.code);;All Files(*.*)"));
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::AnyFile);
    picker.resize(900, 600);
    FitPicker(picker);
    picker.setNameFilter(QStringLiteral("All Files(*.*)"));
    picker.show();
    QTest::qWait(300);  // the folder is listed in the background
    ok &= Save(picker, out + QStringLiteral("/file-dialog.png"));
  }
  if (notes.value(0) != QStringLiteral("加密成功！")) {
    std::fprintf(stderr, "the encryption did not succeed: %s\n", qPrintable(notes.join(u' ')));
    return 1;
  }
  return ok ? 0 : 1;
}
