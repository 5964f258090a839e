/*
 * Paints a check box by hand over whatever lies behind it: the style's indicator square,
 * vertically centred at the left edge, then the caption from the caption offset. A focus frame is
 * drawn around the caption, and only after focus has moved by keyboard. The size hint and the hit
 * area both cover the whole widget.
 */
#include "ui/controls/trans_check_box.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "ui/controls/dialog_units.h"

namespace tvx::ui {

CTransCheckBox::CTransCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setFont(DialogFont());
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}

// Width is the caption offset plus the caption's advance plus 2 pixels of slack; height is the box
// or one text line, whichever is taller. Example: a 60-pixel caption in a 17-pixel font gives 20 +
// 60 + 2 = 82 by max(15, 17) = 17.
QSize CTransCheckBox::sizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(kCaptionOffset + metrics.horizontalAdvance(text()) + 2,
               std::max(kBoxWidth, metrics.height()));
}

void CTransCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton box;
  box.initFrom(this);
  // Clamped to the height so that a widget shorter than 15 pixels still shows a whole square; at
  // height 13 the box is 13 by 13 at y 0.
  const int side = std::min(kBoxWidth, height());
  box.rect = QRect(0, (height() - side) / 2, side, side);
  // The style must not draw focus around the box itself, because the focus mark goes around the
  // caption below.
  box.state &= ~QStyle::State_HasFocus;
  box.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
  if (isDown()) box.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);

  p.setFont(font());
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                           QPalette::WindowText));
  p.drawText(rect().adjusted(kCaptionOffset, 0, 0, 0),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

  // The focus mark around the caption, shown once focus moves by keyboard, as the style's own
  // check boxes do.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    const int captionWidth = p.fontMetrics().horizontalAdvance(text()) + 2;
    // The width is capped at the room from x = kCaptionOffset - 1 to the right edge, so the frame
    // never extends past the widget.
    focus.rect = QRect(kCaptionOffset - 1, 0, std::min(captionWidth, width() - kCaptionOffset + 1), height());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

// Any point inside the widget counts as a press, including the caption and the empty space beside
// it.
bool CTransCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace tvx::ui
