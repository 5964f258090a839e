#include "ui/file_picker_fit.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace tvx::ui {
namespace {

// The file model formats its date column with the system locale, which the program does not
// change (the user's character set hangs on it); this formats it with the program's locale.
class ProgramLocaleDates : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.column() == kDateColumn) {
      if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
        return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
      }
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static constexpr int kDateColumn = 3;  // name, size, type, date modified
};

// Qt builds its own picker's views only when it shows one (a native picker has none), so the
// picker is fitted then.
class FitOnShow : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* dialog = static_cast<QFileDialog*>(watched);
      if (auto* view = dialog->findChild<QTreeView*>()) {
        dialog->setProxyModel(new ProgramLocaleDates(dialog));
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
          header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
      }
      watched->removeEventFilter(this);
    }
    return false;
  }
};

}  // namespace

void FitPicker(QFileDialog& dialog) { dialog.installEventFilter(new FitOnShow(&dialog)); }

}  // namespace tvx::ui
