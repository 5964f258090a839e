// The product's web pages: the home page (the about box's link) and the download page (the web
// button). Settings of this build, not of the user.
#pragma once

namespace tvx::ui {

inline constexpr char kHomePage[] = "http://www.talvix.com/";
inline constexpr char kDownloadPage[] = "http://www.talvix.com/cop5/down/down8.asp";

}  // namespace tvx::ui
