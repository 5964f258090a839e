// tvxencode [CONTAINER]: the desktop program. A container given opens in decrypt mode (the file
// manager's "open with"); the program keeps no settings.
#include <QApplication>

#include "platform/process_settings.h"
#include "ui/tvx_encode_app.h"

int main(int argc, char** argv) {
  // The password box may hold a password at any time from here on.
  tvx::platform::ApplyProcessSettings();
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tvxencode"));
  QApplication::setDesktopFileName(QStringLiteral("tvxencode"));
  tvx::ui::CTVXEncodeApp app(QApplication::arguments().mid(1));
  return app.InitInstance();
}
