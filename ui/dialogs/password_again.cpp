/*
 * Builds the second password prompt from its resource template, one widget per control, placed
 * with the template's dialog units. The default push button accepts the dialog and any other push
 * button rejects it. Focus starts in the password box, and Password reads that box's text once the
 * dialog has returned.
 */
#include "ui/dialogs/password_again.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/sealed/format.h"
#include "res/control_ids.h"
#include "res/resource.h"
#include "ui/controls/dialog_units.h"

namespace tvx::ui {

PasswordAgain::PasswordAgain(QWidget* parent) : QDialog(parent) {
  const res::DialogTemplate& t = res::kPasswordAgainTemplate;
  SetUpDialogWindow(this, t);
  for (const res::ControlTemplate& c : t.controls) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
      case res::ControlKind::kStatic: {
        auto* label = new QLabel(text, this);
        // Plain text, so the template's wording is never taken as markup.
        label->setTextFormat(Qt::PlainText);
        PlaceControl(label, c);
        break;
      }
      // The echo mode hides the characters as they are typed.
      case res::ControlKind::kPasswordEdit:
        m_editPassword = new QLineEdit(this);
        m_editPassword->setEchoMode(QLineEdit::Password);
        // As long as the main box takes: a password is compared whole, never cut.
        m_editPassword->setMaxLength(static_cast<int>(kMaxSealedPasswordCharacters));
        PlaceControl(m_editPassword, c);
        break;
      case res::ControlKind::kDefaultPushButton:
      case res::ControlKind::kPushButton: {
        auto* button = new QPushButton(text, this);
        PlaceControl(button, c);
        // Only the default button accepts; every other push button closes as a rejection.
        const bool ok = c.kind == res::ControlKind::kDefaultPushButton;
        button->setDefault(ok);
        connect(button, &QPushButton::clicked, this, ok ? &QDialog::accept : &QDialog::reject);
        break;
      }
      // Other control kinds get no widget.
      default:
        break;
    }
  }
  // Needs the template to hold a password edit, since the loop above is what creates this box.
  m_editPassword->setFocus(Qt::OtherFocusReason);
}

QString PasswordAgain::Password() const { return m_editPassword->text(); }

}  // namespace tvx::ui
