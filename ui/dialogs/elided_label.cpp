/*
 * Paints the label's text elided in the middle to the contents width, and answers tool-tip events
 * with the whole text only when elision happened. The shown text is worked out afresh at each
 * paint and each tip, so a resize changes both.
 */
#include "ui/dialogs/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace tvx::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QString ElidedLabel::ShownText() const {
  // Returns the text unchanged when it fits the width.
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QString ElidedLabel::ToolTipText() const { return ShownText() != text() ? text() : QString(); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}

bool ElidedLabel::event(QEvent* event) {
  // A tool tip set explicitly with setToolTip takes precedence; the label supplies its own only
  // when none is set.
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    if (const QString tip = ToolTipText(); !tip.isEmpty()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QLabel::event(event);
}

}  // namespace tvx::ui
