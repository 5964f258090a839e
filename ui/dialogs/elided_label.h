// A one-line label that, when its text is too long, shows the start and the end with "…" between
// and offers the whole text as its tool tip; text() stays the whole text. For lines that carry
// long paths, whose end says which file it is or what happened. User-interface thread only.
#pragma once

#include <QLabel>

namespace tvx::ui {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // The text as painted at the current width.
  QString ShownText() const;
  // The tool tip offered at the current width: the whole text when it is elided, else empty.
  QString ToolTipText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace tvx::ui
