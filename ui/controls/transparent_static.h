// CTransparentStatic: a text label that fills no background, so the dialog's picture stays
// visible behind its text, also after the text changes. User-interface thread only.
#pragma once

#include <QLabel>

namespace tvx::ui {

class CTransparentStatic : public QLabel {
  Q_OBJECT

 public:
  explicit CTransparentStatic(QWidget* parent = nullptr);
  explicit CTransparentStatic(const QString& text, QWidget* parent = nullptr);
};

}  // namespace tvx::ui
