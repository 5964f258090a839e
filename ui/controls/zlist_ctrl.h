// ZListCtrl: the file list of the main dialog. Its rows are built from file rows (see
// jobs/file_row.h); it shows name, formatted size, formatted time and path, keeps the number as
// each row's item data (Qt::UserRole of column 0), and offers a context menu whose commands go
// to its owner (see zlist_owner.h). User-interface thread only.
#pragma once

#include <QTableWidget>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "jobs/file_row.h"

class QMenu;

namespace tvx::ui {

class ZListOwner;

class ZListCtrl : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int kItemDataRole = Qt::UserRole;

  explicit ZListCtrl(QWidget* parent = nullptr);

  // Encrypt view: column 3 reads "文件路径" and the menu is 140; decrypt view (the start):
  // "原始文件路径" and menu 141. Call SetupColumns after changing it.
  void SetEncryptView(bool encrypt) { m_bEncryptView = encrypt; }

  // The dialog whose commands the menu runs; none at first (the commands then do nothing).
  void SetOwner(ZListOwner* owner) { m_pOwnerDlg = owner; }

  // Removes every row and column and builds the four columns of the current view; the last
  // column takes the client width minus 340 pixels.
  void SetupColumns();

  // Removes every row, then adds one list row per file row, in order.
  void ReplaceRows(std::span<const jobs::FileRow> rows);
  // Adds one list row per file row after the rows already present.
  void AppendRows(std::span<const jobs::FileRow> rows);

  // Deletes every row whose item data is one of `numbers`; returns the number of rows left.
  int RemoveRowsByNumber(std::span<const std::int32_t> numbers);

  // The item data of row `row` (0 for a row that does not exist).
  std::int32_t ItemData(int row) const;
  // The selected rows, in ascending order.
  std::vector<int> SelectedRows() const;

  // The context menu of the current view; each action's data is its command id.
  std::unique_ptr<QMenu> CreateContextMenu();
  // Runs a menu command (32772, 32774, 32776, 32778 or 32780) as if chosen from the menu.
  void RunCommand(int command);

  // The full text of the cell at `pos` (viewport coordinates) when the cell cannot show all of
  // it; empty otherwise. The list shows it as the cell's tool tip.
  QString ToolTipAt(const QPoint& pos) const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void AddRows(int firstRow, std::span<const jobs::FileRow> rows);
  void OnRemoveSelected();
  void OnDecryptSelected();
  void OnDeleteSelected();
  void OnOpenSelected();
  void OnAddToContainer();

  bool m_bEncryptView = false;
  ZListOwner* m_pOwnerDlg = nullptr;
};

}  // namespace tvx::ui
