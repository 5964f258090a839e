/*
 * Fills a four-column, read-only table from file rows and keeps each row's number in column 0's
 * item data, so rows can later be found, removed or opened by number. Context-menu choices and
 * double clicks become calls on the owner, and they are gated by the owner's AcceptsCommands and
 * its mode. A cell offers a tool tip only when its text is clipped.
 */
#include "ui/controls/zlist_ctrl.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "platform/narrow_text.h"
#include "res/resource.h"
#include "ui/controls/resources.h"
#include "ui/controls/row_format.h"
#include "ui/controls/zlist_owner.h"

namespace tvx::ui {
namespace {

constexpr int kFixedColumnsWidth = 340;  // 320 for the first three columns, 20 for the scroll bar

// Tries the narrow-to-UTF-16 conversion first; only when that yields nothing are the bytes read as
// UTF-8.
QString FromNarrow(const std::string& text) {
  if (auto wide = platform::NarrowToUtf16(text)) return QString::fromStdU16String(*wide);
  return QString::fromUtf8(text);  // not valid narrow text: show what can be shown
}

QTableWidgetItem* NewItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  // Without Qt::ItemIsEditable no cell can be edited, whatever the edit triggers are.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

ZListCtrl::ZListCtrl(QWidget* parent) : QTableWidget(parent) {
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setTabKeyNavigation(false);
  setCornerButtonEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  // Rows are one text line plus 4 pixels; a 13-pixel font gives 17-pixel rows.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionsClickable(false);
}

void ZListCtrl::SetupColumns() {
  // Emptying rows and columns first drops the old cells and header items before the new headers
  // are set.
  setRowCount(0);
  setColumnCount(0);
  const QString titles[] = {
      QStringLiteral("文件名"), QStringLiteral("文件长度"), QStringLiteral("创建时间"),
      m_bEncryptView ? QStringLiteral("文件路径") : QStringLiteral("原始文件路径")};
  const int clientWidth = contentsRect().width();
  // The last column takes what remains; a client width of 500 gives 160, and any width under 340
  // gives 0 rather than a negative width.
  const int widths[] = {120, 80, 120, std::max(0, clientWidth - kFixedColumnsWidth)};
  setColumnCount(4);
  for (int column = 0; column < 4; ++column) {
    auto* header = new QTableWidgetItem(titles[column]);
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, widths[column]);
  }
}

void ZListCtrl::ReplaceRows(std::span<const jobs::FileRow> rows) {
  setRowCount(0);
  AddRows(0, rows);
}

void ZListCtrl::AppendRows(std::span<const jobs::FileRow> rows) { AddRows(rowCount(), rows); }

// The row count grows once, and then the cells are written row by row from firstRow; an empty span
// changes nothing.
void ZListCtrl::AddRows(int firstRow, std::span<const jobs::FileRow> rows) {
  if (rows.empty()) return;
  setRowCount(firstRow + static_cast<int>(rows.size()));
  int row = firstRow;
  for (const jobs::FileRow& file : rows) {
    QTableWidgetItem* name = NewItem(FromNarrow(file.name));
    // ItemData and RemoveRowsByNumber read this value back.
    name->setData(kItemDataRole, file.number);
    if (file.folder) name->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    setItem(row, 0, name);
    setItem(row, 1, NewItem(FormatRowSize(file.size)));
    setItem(row, 2, NewItem(FormatRowTime(file.time)));
    setItem(row, 3, NewItem(FromNarrow(file.path)));
    ++row;
  }
}

// Removing row j shifts the next row into index j, so j and n step back to test that index again.
// Example: numbers 5, 7, 7, 9 with {7} removes both 7s and returns 2. Each row is a linear search
// through `numbers`.
int ZListCtrl::RemoveRowsByNumber(std::span<const std::int32_t> numbers) {
  int n = rowCount();
  for (int j = 0; j < n; ++j) {
    if (std::find(numbers.begin(), numbers.end(), ItemData(j)) != numbers.end()) {
      removeRow(j);
      --j;
      --n;
    }
  }
  return n;
}

std::int32_t ZListCtrl::ItemData(int row) const {
  const QTableWidgetItem* first = item(row, 0);
  // A missing cell, or data that is not an integer, reads as 0.
  return first != nullptr ? first->data(kItemDataRole).toInt() : 0;
}

std::vector<int> ZListCtrl::SelectedRows() const {
  std::vector<int> rows;
  // With whole-row selection each selected row appears once; the model lists them in selection
  // order, hence the sort.
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::unique_ptr<QMenu> ZListCtrl::CreateContextMenu() {
  // The menu is chosen by the view flag, while each command checks the owner's mode.
  return LoadMenu(m_bEncryptView ? res::kMenuEncryptList : res::kMenuDecryptList, this);
}

void ZListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  // The press that raised the menu has already moved focus and selection.
  if (m_pOwnerDlg != nullptr && !m_pOwnerDlg->AcceptsCommands()) return;
  std::unique_ptr<QMenu> menu = CreateContextMenu();
  // exec blocks until the menu closes and returns null when it is dismissed; the chosen action's
  // data is its command id.
  if (QAction* chosen = menu->exec(event->globalPos())) RunCommand(chosen->data().toInt());
}

void ZListCtrl::RunCommand(int command) {
  switch (command) {
    case res::kCommandRemoveSelected: OnRemoveSelected(); break;
    case res::kCommandDecryptSelected: OnDecryptSelected(); break;
    case res::kCommandDeleteSelected: OnDeleteSelected(); break;
    case res::kCommandOpenSelected: OnOpenSelected(); break;
    case res::kCommandAddToContainer: OnAddToContainer(); break;
    // Unknown ids are ignored.
    default: break;
  }
}

// The commands check the owner's mode, not the view flag.
void ZListCtrl::OnRemoveSelected() {
  if (m_pOwnerDlg != nullptr && m_pOwnerDlg->IsEncryptMode()) m_pOwnerDlg->RemoveSelectedFiles();
}

void ZListCtrl::OnDecryptSelected() {
  if (m_pOwnerDlg == nullptr || m_pOwnerDlg->IsEncryptMode()) return;
  // Cleared before Start so that Start does not ask whether only the selected rows are meant,
  // since this command already names them.
  m_pOwnerDlg->SetAskDecryptScope(false);
  m_pOwnerDlg->Start();
}

void ZListCtrl::OnDeleteSelected() {
  if (m_pOwnerDlg != nullptr && !m_pOwnerDlg->IsEncryptMode()) m_pOwnerDlg->DeleteFromContainer();
}

void ZListCtrl::OnOpenSelected() {
  if (m_pOwnerDlg != nullptr && !m_pOwnerDlg->IsEncryptMode()) m_pOwnerDlg->OpenSelectedFile();
}

void ZListCtrl::OnAddToContainer() {
  if (m_pOwnerDlg != nullptr && !m_pOwnerDlg->IsEncryptMode()) m_pOwnerDlg->AddToContainer();
}

void ZListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler runs first, so its selection handling happens before the owner acts.
  QTableWidget::mouseDoubleClickEvent(event);
  // rowAt gives -1 below the last row, and the check below then returns.
  const int row = rowAt(event->position().toPoint().y());
  if (row < 0 || m_pOwnerDlg == nullptr || m_pOwnerDlg->IsEncryptMode() || !m_pOwnerDlg->AcceptsCommands()) return;
  m_pOwnerDlg->OpenFile(ItemData(row));
}

QString ZListCtrl::ToolTipAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return QString();
  const QString text = index.data(Qt::DisplayRole).toString();
  // The room a cell leaves for text: its width less the item view's margins on both sides.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int room = visualRect(index).width() - 2 * margin;
  return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool ZListCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipAt(help->pos());
    // Hides any tip still showing; returning true either way keeps the base class from showing an
    // item tool tip of its own.
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // Passing the cell's rect keeps the tip up only while the pointer stays in that cell.
      QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
    }
    return true;
  }
  return QTableWidget::viewportEvent(event);
}

}  // namespace tvx::ui
