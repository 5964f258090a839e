// CTransparentStatic: a text label that fills no background, so the dialog's picture stays
// visible behind its text, also after the text changes. A text too long for it is elided in the
// middle, the whole text in its tool tip. User-interface thread only.
#pragma once

#include "ui/dialogs/elided_label.h"

namespace tvx::ui {

class CTransparentStatic : public ElidedLabel {
  Q_OBJECT

 public:
  explicit CTransparentStatic(QWidget* parent = nullptr);
  explicit CTransparentStatic(const QString& text, QWidget* parent = nullptr);
};

}  // namespace tvx::ui
