/*
 * Builds the about box from its dialog template, creating one widget per control according to its
 * kind: an icon, a plain label, the home-page link or the default OK button. Any other kind is
 * skipped. Activating the link opens the URL through UserPrompts, and a note follows when no
 * browser opens it.
 */
#include "ui/dialogs/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "res/resource.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/resources.h"
#include "ui/user_prompts.h"
#include "ui/web_addresses.h"

namespace tvx::ui {
namespace {

constexpr int kIconSize = 32;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  const res::DialogTemplate& t = res::kAboutTemplate;
  SetUpDialogWindow(this, t);
  const QString home = QString::fromLatin1(kHomePage);
  for (const res::ControlTemplate& c : t.controls) {
    // Template texts are UTF-8.
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
      case res::ControlKind::kIcon: {
        auto* icon = new QLabel(this);
        // The icon is drawn at 32 by 32 from the control's top-left corner, whatever size the
        // template gives it.
        icon->setPixmap(LoadIcon(c.resource).pixmap(kIconSize, kIconSize));
        icon->setGeometry(QRect(ControlRect(c).topLeft(), QSize(kIconSize, kIconSize)));
        break;
      }
      case res::ControlKind::kStatic: {
        auto* label = new QLabel(text, this);
        // Plain text, so characters that look like markup show as written.
        label->setTextFormat(Qt::PlainText);
        PlaceControl(label, c);
        break;
      }
      case res::ControlKind::kLink: {
        // Both the URL and the caption are HTML-escaped, so an & or a < in either cannot break the
        // anchor markup.
        m_link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(home.toHtmlEscaped(), text.toHtmlEscaped()),
                            this);
        m_link->setTextFormat(Qt::RichText);
        m_link->setToolTip(home);
        PlaceControl(m_link, c);
        // Runs after PlaceControl so the template's position stays while the size follows the
        // content.
        m_link->adjustSize();  // sized to its content, from the template's corner
        connect(m_link, &QLabel::linkActivated, this,
                [](const QString& url) {
                  // When OpenUrl reports failure, the user gets a note naming the URL.
                  if (!UserPrompts::OpenUrl(QUrl(url))) UserPrompts::Note(NoBrowserNote(url));
                });
        break;
      }
      case res::ControlKind::kDefaultPushButton: {
        auto* ok = new QPushButton(text, this);
        PlaceControl(ok, c);
        // As the default button it is pressed by Enter, and its click accepts the dialog.
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace tvx::ui
