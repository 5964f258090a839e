// CTVXEncodeApp: starts the program: Qt's own Chinese texts and the Chinese default locale for
// standard buttons and file dialogs, the application icon, then the main dialog run modally; the program ends with it. The
// program takes at most one argument: a container to open in decrypt mode, as the file manager
// passes it. User-interface thread only.
#pragma once

#include <QStringList>
#include <QTranslator>
#include <memory>

namespace tvx::ui {

class CTVXEncodeDlg;

class CTVXEncodeApp {
 public:
  // `arguments`: the command line after the program's name.
  explicit CTVXEncodeApp(QStringList arguments = {});

  // Runs the main dialog until it closes; the result is the program's exit status: 0, or 2 with
  // a usage line on standard error for more than one argument.
  int InitInstance();

  // Simplified Chinese as the default locale, and Qt's own texts in it when installed. Part of
  // InitInstance; on its own for tests.
  void UseChinese();

  // The main dialog as the program starts it: in decrypt mode, with the container named on the
  // command line selected as "选择加密文件" selects a chosen file (a note when it cannot be opened).
  std::unique_ptr<CTVXEncodeDlg> CreateMainDialog() const;

 private:
  QStringList m_arguments;
  QTranslator m_qtTexts;
};

}  // namespace tvx::ui
