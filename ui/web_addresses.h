// The product's web pages: the home page (the about box's link) and the download page (the web
// button). Settings of this build, not of the user; https, so that nothing on the way can change
// the download page.
#pragma once

#include <QString>

namespace tvx::ui {

inline constexpr char kHomePage[] = "https://www.talvix.com/";
inline constexpr char kDownloadPage[] = "https://www.talvix.com/cop5/down/down8.asp";

// The note shown when no browser could be started: the address to type in by hand.
inline QString NoBrowserNote(const QString& address) {
  return QStringLiteral("无法打开浏览器，请手动访问：%1").arg(address);
}

}  // namespace tvx::ui
