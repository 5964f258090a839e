// Loads the program's resources by id: pictures from the Qt resource file, menus and strings from
// res/resource.h. User-interface thread only (Qt's pixmap rules).
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <memory>

class QMenu;
class QWidget;

namespace tvx::ui {

// The picture of bitmap `id`; a null image when there is none.
QImage LoadBitmap(int id);

// Icon `id` in every size drawn for it; a null icon when there is none.
QIcon LoadIcon(int id);

// String `id` of the string table; empty when there is none.
QString LoadString(int id);

// The first pop-up of menu `id`, each action carrying its command id as data (an int); an empty
// menu for an unknown id.
std::unique_ptr<QMenu> LoadMenu(int id, QWidget* parent);

}  // namespace tvx::ui
