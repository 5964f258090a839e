#include "ui/dialogs/msg2.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include "res/control_ids.h"
#include "res/resource.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/resources.h"
#include "ui/dialogs/message_layout.h"

namespace tvx::ui {
namespace {

constexpr int kIconSize = 32;
// What the window leaves free of the screen's height when it grows: its frame and a margin.
constexpr int kScreenMargin = 80;

}  // namespace

Msg2::Msg2(QWidget* parent) : QDialog(parent) {
  const res::DialogTemplate& t = res::kMessageTemplate;
  SetUpDialogWindow(this, t);
  m_templateSize = size();
  const res::ControlTemplate* first = res::FindControl(t, kIdNoteFirstLine);
  const res::ControlTemplate* second = res::FindControl(t, kIdNoteSecondLine);
  // One text box where the template has its two lines.
  m_textMessage = new QTextEdit(this);
  PlaceControl(m_textMessage, *first);
  const QRect lines = ControlRect(*first).united(ControlRect(*second));
  m_textMessage->setGeometry(lines);
  m_nTextHeight = lines.height();
  m_textMessage->setReadOnly(true);
  m_textMessage->setAcceptRichText(false);
  m_textMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_textMessage->setWordWrapMode(MessageTextOption().wrapMode());
  m_textMessage->setFrameShape(QFrame::NoFrame);
  m_textMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_textMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_textMessage->document()->setDocumentMargin(0);
  m_textMessage->viewport()->setAutoFillBackground(false);
  m_textMessage->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  // Tab leaves the text for the button, as in the other dialogs.
  m_textMessage->setTabChangesFocus(true);
  for (const res::ControlTemplate& c : t.controls) {
    switch (c.kind) {
      case res::ControlKind::kDefaultPushButton: {
        m_btnClose = new QPushButton(QString::fromUtf8(c.text), this);
        PlaceControl(m_btnClose, c);
        m_btnClose->setDefault(true);
        connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);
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
  m_btnClose->setFocus(Qt::OtherFocusReason);
}

void Msg2::SetMessage(const QString& message) {
  m_strMessage = message;
  m_textMessage->setPlainText(message);
  const int width = m_textMessage->width();
  int height = MessageTextHeight(message, m_textMessage->font(), width);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().height() - kScreenMargin - m_templateSize.height() : 0;
  if (height - m_nTextHeight > room) {
    // It scrolls: the scroll bar takes its width from the text.
    height = MessageTextHeight(message, m_textMessage->font(),
                               width - m_textMessage->verticalScrollBar()->sizeHint().width());
  }
  const int growth = MessageGrowth(height, m_nTextHeight, room);
  setFixedSize(m_templateSize + QSize(0, growth));
  m_textMessage->resize(width, m_nTextHeight + growth);
  const QRect close = ControlRect(*res::FindControl(res::kMessageTemplate, kIdNoteCloseButton));
  m_btnClose->move(close.topLeft() + QPoint(0, growth));
}

}  // namespace tvx::ui
