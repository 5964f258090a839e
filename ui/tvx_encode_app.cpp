#include "ui/tvx_encode_app.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <cstdio>

#include "res/resource.h"
#include "ui/controls/resources.h"
#include "ui/tvx_encode_dlg.h"

namespace tvx::ui {

CTVXEncodeApp::CTVXEncodeApp(QStringList arguments) : m_arguments(std::move(arguments)) {}

int CTVXEncodeApp::InitInstance() {
  if (m_arguments.size() > 1) {
    std::fputs("usage: tvxencode [CONTAINER]\n", stderr);
    return 2;
  }
  UseChinese();
  QApplication::setWindowIcon(LoadIcon(res::kIconApplication));
  // Lets the desktop match the window to the installed desktop entry (its icon and name).
  QGuiApplication::setDesktopFileName(QStringLiteral("com.talvix.TVXEncode"));
  std::unique_ptr<CTVXEncodeDlg> dialog = CreateMainDialog();
  dialog->exec();
  return 0;
}

void CTVXEncodeApp::UseChinese() {
  // The program's texts are Chinese whatever the locale, so Qt's are too, and so are the dates,
  // sizes and type names the file dialogs format through the default locale.
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  // The program's resources hold them where Qt is not installed (Windows); else Qt's own folder.
  for (const QString& folder : {QStringLiteral(":/translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
    if (m_qtTexts.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      QApplication::installTranslator(&m_qtTexts);
      break;
    }
  }
}

std::unique_ptr<CTVXEncodeDlg> CTVXEncodeApp::CreateMainDialog() const {
  auto dialog = std::make_unique<CTVXEncodeDlg>();
  // A picker returns whole paths; a path typed in a terminal becomes one too, for the source line.
  if (!m_arguments.isEmpty() && !m_arguments.first().isEmpty()) {
    dialog->SelectContainer(QDir::toNativeSeparators(QFileInfo(m_arguments.first()).absoluteFilePath()));
  }
  return dialog;
}

}  // namespace tvx::ui
