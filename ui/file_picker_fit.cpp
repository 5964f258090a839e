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

// The file model formats its dates and sizes with the system locale, which the program does not
// change (the user's character set hangs on it), and names types in English where Qt's Chinese
// texts have none; this shows them in the program's locale and words.
class ProgramLocaleColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case kSizeColumn:
        if (files->isDir(source)) return QString();
        return QLocale().formattedDataSize(files->size(source));
      case kTypeColumn: {
        if (files->isDir(source)) return QStringLiteral("文件夹");
        const QString suffix = files->fileInfo(source).suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : QStringLiteral("%1 文件").arg(suffix);
      }
      case kDateColumn: return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      default: return QIdentityProxyModel::data(index, role);
    }
  }

 private:
  static constexpr int kSizeColumn = 1;  // name, size, type, date modified
  static constexpr int kTypeColumn = 2;
  static constexpr int kDateColumn = 3;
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
        dialog->setProxyModel(new ProgramLocaleColumns(dialog));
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
