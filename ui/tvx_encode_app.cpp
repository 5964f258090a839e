#include "ui/tvx_encode_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "res/resource.h"
#include "ui/controls/resources.h"
#include "ui/tvx_encode_dlg.h"

namespace tvx::ui {

int CTVXEncodeApp::InitInstance() {
  // The program's texts are Chinese whatever the locale, so Qt's are too.
  if (m_qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&m_qtTexts);
  }
  QApplication::setWindowIcon(LoadIcon(res::kIconApplication));
  CTVXEncodeDlg dialog;
  dialog.exec();
  return 0;
}

}  // namespace tvx::ui
