/*
 * Turns resource ids into Qt objects. Bitmaps and icons are read from the Qt resource file, which
 * EnsureResources registers on first use. Strings and menus come from the tables of res/resource.h
 * and need no registration.
 */
#include "ui/controls/resources.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include "res/resource.h"

// The resource file lives in a static library: name its initialiser so the linker keeps it.
static void InitResourceFile() { Q_INIT_RESOURCE(tvx); }

namespace tvx::ui {
namespace {

// The function-local static is initialised once, on the first call, so Q_INIT_RESOURCE runs a
// single time however many loaders call this.
void EnsureResources() {
  static const bool loaded = (InitResourceFile(), true);
  (void)loaded;
}

}  // namespace

QImage LoadBitmap(int id) {
  EnsureResources();
  // A bitmap id with no such file gives a null QImage, which callers such as the skinned button
  // treat as failure.
  return QImage(QStringLiteral(":/bitmaps/%1.png").arg(id));
}

QIcon LoadIcon(int id) {
  EnsureResources();
  QIcon icon;
  const QString prefix = QStringLiteral("%1_").arg(id);
  // The pattern is anchored at the start, so icon 5 takes "5_16.png" but not "15_16.png"; each
  // matching file adds one size.
  for (const QString& name : QDir(QStringLiteral(":/icons")).entryList({prefix + "*.png"})) {
    icon.addFile(QStringLiteral(":/icons/") + name);
  }
  return icon;
}

QString LoadString(int id) { return QString::fromUtf8(res::StringText(id)); }

std::unique_ptr<QMenu> LoadMenu(int id, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  for (const res::MenuItem& item : res::MenuItems(id)) {
    // A command of 0 marks a separator in the menu tables.
    if (item.command == 0) {
      menu->addSeparator();
    } else {
      // The command id is kept as the action's data so that whoever runs the menu can map the
      // chosen action back to a command.
      menu->addAction(QString::fromUtf8(item.text))->setData(item.command);
    }
  }
  return menu;
}

}  // namespace tvx::ui
