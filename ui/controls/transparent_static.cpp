#include "ui/controls/transparent_static.h"

namespace tvx::ui {

CTransparentStatic::CTransparentStatic(QWidget* parent) : CTransparentStatic(QString(), parent) {}

CTransparentStatic::CTransparentStatic(const QString& text, QWidget* parent)
    : ElidedLabel(parent) {
  // Qt paints the parent under a child that fills nothing, on every repaint; so, unlike a
  // snapshot taken once, the picture behind stays right when the text or the parent changes.
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setText(text);
}

}  // namespace tvx::ui
