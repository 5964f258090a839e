// tvxencode: the desktop program. It takes no arguments and keeps no settings.
#include <QApplication>

#include "ui/tvx_encode_app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tvxencode"));
  QApplication::setDesktopFileName(QStringLiteral("tvxencode"));
  tvx::ui::CTVXEncodeApp app;
  return app.InitInstance();
}
