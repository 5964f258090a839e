#include "ui/controls/trans_check_box.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "ui/controls/dialog_units.h"

namespace tvx::ui {

CTransCheckBox::CTransCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setFont(DialogFont());
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize CTransCheckBox::sizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(kCaptionOffset + metrics.horizontalAdvance(text()) + 2,
               std::max(kBoxWidth, metrics.height()));
}

void CTransCheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton box;
  box.initFrom(this);
  const int side = std::min(kBoxWidth, height());
  box.rect = QRect(0, (height() - side) / 2, side, side);
  box.state &= ~QStyle::State_HasFocus;
  box.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
  if (isDown()) box.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);

  p.setFont(font());
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                           QPalette::WindowText));
  p.drawText(rect().adjusted(kCaptionOffset, 0, 0, 0),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

bool CTransCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace tvx::ui
