// tvxencode [CONTAINER]: the desktop program. A container given opens in decrypt mode (the file
// manager's "open with"); --help and --version answer on the terminal. No settings are kept.
#include <QApplication>

#include "platform/process_settings.h"
#include "ui/terminal_answers.h"
#include "ui/tvx_encode_app.h"

int main(int argc, char** argv) {
  // Before QApplication, which would need a display.
  if (auto status = tvx::ui::AnswerOnTerminal(argc, argv, stdout, stderr)) return *status;
  // The password box may hold a password at any time from here on.
  tvx::platform::ApplyProcessSettings();
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tvxencode"));
  QApplication::setDesktopFileName(QStringLiteral("tvxencode"));
  tvx::ui::CTVXEncodeApp app(QApplication::arguments().mid(1));
  return app.InitInstance();
}
