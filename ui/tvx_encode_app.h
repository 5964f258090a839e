// CTVXEncodeApp: starts the program: Qt's own Chinese texts for standard buttons and file
// dialogs, the application icon, then the main dialog run modally; the program ends with it.
// User-interface thread only.
#pragma once

#include <QTranslator>

namespace tvx::ui {

class CTVXEncodeApp {
 public:
  CTVXEncodeApp() = default;

  // Runs the main dialog until it closes; the result is the program's exit status (0).
  int InitInstance();

 private:
  QTranslator m_qtTexts;
};

}  // namespace tvx::ui
