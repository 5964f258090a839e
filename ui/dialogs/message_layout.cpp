/*
 * Measures wrapped plain text with a margin-free QTextDocument that uses the same wrap option as
 * the message box, and clamps how far the window must grow.
 */
#include "ui/dialogs/message_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace tvx::ui {

QTextOption MessageTextOption() {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

int MessageTextHeight(const QString& text, const QFont& font, int width) {
  QTextDocument document;
  document.setDefaultFont(font);
  document.setDefaultTextOption(MessageTextOption());
  document.setDocumentMargin(0);
  document.setPlainText(text);
  document.setTextWidth(width);
  // Rounded up so that a fractional last line is never cut off.
  return static_cast<int>(std::ceil(document.documentLayout()->documentSize().height()));
}

int MessageGrowth(int textHeight, int boxHeight, int room) {
  // Example: text 90, box 40, room 30 gives clamp(50, 0, 30) = 30; a negative room counts as 0.
  return std::clamp(textHeight - boxHeight, 0, std::max(room, 0));
}

}  // namespace tvx::ui
