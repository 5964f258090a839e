// Lays out widgets from dialog templates: one dialog unit is 7/4 pixel across and 14/8 pixel down,
// and the templates' "MS Shell Dlg" becomes a CJK sans-serif font of matching size.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "res/resource.h"

class QWidget;

namespace tvx::ui {

// Dialog units to pixels, rounded to the nearest pixel (the same factor both ways).
constexpr int DialogUnitsToPixels(int units) { return (units * 7 + 2) / 4; }

QRect ControlRect(const res::ControlTemplate& control);
QSize DialogClientSize(const res::DialogTemplate& dialog);

// The font of the templates' "MS Shell Dlg" (8 or 9 points), also the default GUI font.
QFont DialogFont();

// Gives `widget` the control's place, size and tab stop, and (unless it is kIdStatic) the control
// id as its object name, so that tests and the dialogs find controls by their ids.
void PlaceControl(QWidget* widget, const res::ControlTemplate& control);

// Caption, font and fixed client size of a dialog made from `dialog`.
void SetUpDialogWindow(QWidget* window, const res::DialogTemplate& dialog);

}  // namespace tvx::ui
