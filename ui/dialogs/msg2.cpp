#include "ui/dialogs/msg2.h"

#include <QLabel>
#include <QPushButton>

#include "res/resource.h"
#include "res/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/resources.h"
#include "ui/dialogs/elided_label.h"

namespace tvx::ui {
namespace {

constexpr int kIconSize = 32;

// The length in UTF-16 units of the first `count` code points of `text` (or of all of it).
qsizetype PrefixLength(const QString& text, int count) {
  qsizetype at = 0;
  for (int n = 0; n < count && at < text.size(); ++n) {
    const bool pair = text[at].isHighSurrogate() && at + 1 < text.size() &&
                      text[at + 1].isLowSurrogate();
    at += pair ? 2 : 1;
  }
  return at;
}

}  // namespace

Msg2::Msg2(QWidget* parent) : QDialog(parent) {
  const res::DialogTemplate& t = res::kMessageTemplate;
  SetUpDialogWindow(this, t);
  for (const res::ControlTemplate& c : t.controls) {
    switch (c.kind) {
      case res::ControlKind::kDefaultPushButton: {
        auto* button = new QPushButton(QString::fromUtf8(c.text), this);
        PlaceControl(button, c);
        button->setDefault(true);
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
        break;
      }
      case res::ControlKind::kStatic: {
        QLabel* line = c.id == kIdNoteFirstLine ? new QLabel(this) : new ElidedLabel(this);
        line->setTextFormat(Qt::PlainText);
        PlaceControl(line, c);
        (c.id == kIdNoteFirstLine ? m_lblLine1 : m_lblLine2) = line;
        break;
      }
      case res::ControlKind::kIcon: {
        // An icon control shows the icon at its natural size from the top-left corner.
        auto* icon = new QLabel(this);
        icon->setPixmap(LoadIcon(c.resource).pixmap(kIconSize, kIconSize));
        icon->setGeometry(QRect(ControlRect(c).topLeft(), QSize(kIconSize, kIconSize)));
        icon->setObjectName(QStringLiteral("icon%1").arg(c.resource));
        break;
      }
      default:
        break;
    }
  }
}

void Msg2::SetMessage(const QString& message) {
  m_strMessage = message;
  const qsizetype cut = PrefixLength(message, kFirstLineLength);
  m_lblLine1->setText(message.left(cut));
  m_lblLine2->setText(message.mid(cut));
}

}  // namespace tvx::ui
