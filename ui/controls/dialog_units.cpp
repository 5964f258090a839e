#include "ui/controls/dialog_units.h"

#include <QWidget>

namespace tvx::ui {

QRect ControlRect(const res::ControlTemplate& control) {
  return QRect(DialogUnitsToPixels(control.x), DialogUnitsToPixels(control.y),
               DialogUnitsToPixels(control.width), DialogUnitsToPixels(control.height));
}

QSize DialogClientSize(const res::DialogTemplate& dialog) {
  return QSize(DialogUnitsToPixels(dialog.width), DialogUnitsToPixels(dialog.height));
}

QFont DialogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans")});
  font.setStyleHint(QFont::SansSerif);
  // 12 pixels for both of the templates' sizes: the templates give CJK texts exactly 12 pixels
  // per character (a 35-unit label holds "解密密码：") and 14-pixel lines.
  font.setPixelSize(12);
  return font;
}

void PlaceControl(QWidget* widget, const res::ControlTemplate& control) {
  widget->setGeometry(ControlRect(control));
  // No focus at all, not even from a click: Qt gives the focused button of an exclusive group a tab
  // stop again.
  if (!control.tabStop) widget->setFocusPolicy(Qt::NoFocus);
  if (control.id != res::kIdStatic) widget->setObjectName(QString::number(control.id));
}

void SetUpDialogWindow(QWidget* window, const res::DialogTemplate& dialog) {
  window->setWindowTitle(QString::fromUtf8(dialog.caption));
  window->setFont(DialogFont());
  window->setFixedSize(DialogClientSize(dialog));
}

}  // namespace tvx::ui
