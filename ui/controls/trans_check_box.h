// CTransCheckBox: a check box drawn over the dialog's picture without a background: a 15-pixel
// box at the left edge and the caption 20 pixels right of it, in the default GUI font, framed by
// the style's focus mark once focus moves by keyboard. Clicking and the checked state are the
// standard check box's. User-interface thread only.
#pragma once

#include <QCheckBox>

namespace tvx::ui {

class CTransCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  static constexpr int kBoxWidth = 15;
  static constexpr int kCaptionOffset = 20;

  explicit CTransCheckBox(const QString& text = QString(), QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

}  // namespace tvx::ui
