// The main dialog's file list commands: Add files or Select container (button 1010), Remove
// selected or Preview (button 1017), Delete from container (the list's menu), and files dropped
// on the dialog, which take the same ways.
#include <QDir>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "engine/container.h"
#include "jobs/disk_checks.h"
#include "jobs/failure_reason.h"
#include "jobs/job_inputs.h"
#include "jobs/job_procs.h"
#include "jobs/job_runner.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "ui/controls/trans_check_box.h"
#include "ui/controls/transparent_static.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/folder_rows.h"
#include "ui/preview_runner.h"
#include "ui/show_message.h"
#include "ui/tvx_encode_dlg.h"
#include "ui/user_prompts.h"

namespace tvx::ui {
namespace {

bool Contains(const std::vector<std::int32_t>& numbers, std::int32_t value) {
  return std::find(numbers.begin(), numbers.end(), value) != numbers.end();
}

QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << QDir::toNativeSeparators(url.toLocalFile());
  }
  return paths;
}

}  // namespace

void CTVXEncodeDlg::OnAddOrSelect() {
  if (!m_bIdle) return;  // no picker for a choice that would be refused
  if (m_bEncryptMode) {
    AddFiles();
    return;
  }
  const QString chosen = UserPrompts::OpenFileName(
      this, QStringLiteral("选择源文件"), QStringLiteral("Code Files(*.code);;All Files(*.*)"));
  if (!chosen.isEmpty()) SelectContainer(chosen);
}

void CTVXEncodeDlg::AddFiles() {
  AddSourceFiles(UserPrompts::OpenFileNames(this, QString(), QStringLiteral("All Files (*.*)")));
}

void CTVXEncodeDlg::AddSourceFiles(const QStringList& paths) {
  if (!m_bIdle) return;  // the running encryption's sources stay as they were
  // New rows number on from the highest number listed, so numbers stay unique after removals.
  std::int32_t next = 1;
  for (const FileRow& row : m_sourceRows) next = std::max(next, row.number + 1);
  FileRowList batch;
  QString notes;
  const auto listed = [&](const std::string& path) {
    return std::any_of(m_sourceRows.begin(), m_sourceRows.end(), [&](const FileRow& row) { return row.path == path; });
  };
  for (const QString& path : paths) {
    const std::string narrow = jobs::ToNarrow(path);
    const std::string name = platform::LastComponent(narrow);
    // The sealed format packs a folder as a tree: it becomes one row.
    if (m_chkSealed->isChecked()) {
      if (std::optional<FileRow> folder = FolderRow(platform::RealFileSystem(), narrow, next)) {
        if (listed(folder->path)) continue;
        ++next;
        m_sourceRows.push_back(*folder);
        batch.push_back(*folder);
        continue;
      }
    }
    std::unique_ptr<platform::File> file = platform::RealFileSystem().OpenForRead(narrow);
    if (!file) {
      notes += QStringLiteral("%1无法打开,将被忽略;").arg(jobs::FromNarrow(name));
      continue;
    }
    const std::int64_t length = file->Size();
    if (listed(narrow)) continue;  // already in the list: left out without a note
    std::int64_t accessTime = 0;
    if (std::optional<platform::FileInfo> info = platform::RealFileSystem().Stat(narrow)) {
      accessTime = std::max<std::int64_t>(info->access_time, 0);
    }
    file.reset();
    const FileRow row{next++, name, static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)),
                      static_cast<std::uint32_t>(accessTime), narrow};
    m_sourceRows.push_back(row);
    batch.push_back(row);
  }
  m_list->AppendRows(batch);
  if (!notes.isEmpty()) ShowMessage(notes);
}

void CTVXEncodeDlg::SelectContainer(const QString& path) {
  if (!m_bIdle) return;  // the running job's container stays chosen
  m_list->setRowCount(0);
  m_containerRows.clear();
  const std::string narrow = jobs::ToNarrow(path);
  if (!platform::RealFileSystem().OpenForRead(narrow)) return ShowMessage(QStringLiteral("文件打开失败！"));
  m_szContainerPath = narrow;
  m_lblSource->setText(QStringLiteral("源文件: %1").arg(jobs::FromNarrow(narrow)));
  m_lblSource->show();
}

void CTVXEncodeDlg::OnRemoveOrPreview() {
  if (m_bEncryptMode) {
    RemoveSelected();
  } else {
    Preview();
  }
}

void CTVXEncodeDlg::RemoveSelectedFiles() { RemoveSelected(); }

void CTVXEncodeDlg::RemoveSelected() {
  if (!m_bIdle) return;
  UpdateData();
  const std::vector<std::int32_t> gathered = SelectedItemData();
  if (gathered.empty()) return;
  std::erase_if(m_sourceRows, [&](const FileRow& row) { return Contains(gathered, row.number); });
  m_list->RemoveRowsByNumber(gathered);
}

void CTVXEncodeDlg::Preview() {
  if (!m_bIdle) return;  // a new preview would replace the rows the running job works on
  UpdateData();
  if (m_szContainerPath.empty()) return ShowMessage(QStringLiteral("请选择源文件！"));
  if (m_strPassword.isEmpty()) return ShowMessage(QStringLiteral("请输入解密密码！"));
  // A sealed container's key derivation takes a while: the window stays responsive meanwhile,
  // with the commands locked as during a job.
  m_bIdle = false;
  m_bPreviewing = true;
  SetJobInputsEnabled(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  m_preview->Start(m_previewContext, m_szContainerPath, jobs::JobPassword(m_strPassword),
                   [this](const Result& listed, std::vector<ListedEntry> entries) {
                     QApplication::restoreOverrideCursor();
                     m_bPreviewing = false;
                     BackToIdle();
                     ShowPreview(listed, entries);
                   });
}

void CTVXEncodeDlg::ShowPreview(const Result& listed, const std::vector<ListedEntry>& entries) {
  m_list->setRowCount(0);
  m_containerRows.clear();
  switch (listed.kind()) {
    case ResultKind::kOk: break;
    case ResultKind::kLegacyFormat: return ShowMessage(QStringLiteral("2.x版本加密的文件不支持预览！"));
    case ResultKind::kWrongPassword: return ShowMessage(WrongPasswordNote(QStringLiteral("解密密码错误！")));
    default: return ShowMessage(QStringLiteral("文件读取失败！") + u'\n' + jobs::FailureReason(listed));
  }
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const ListedEntry& entry = entries[k];
    m_containerRows.push_back({static_cast<std::int32_t>(k), jobs::ToNarrow(entry.name),
                               static_cast<std::uint64_t>(std::max<std::int64_t>(entry.size, 0)), entry.timeStamp,
                               jobs::ToNarrow(entry.path), entry.folder, entry.treePath});
  }
  SumFolderSizes(m_containerRows);
  m_list->ReplaceRows(m_containerRows);
}

void CTVXEncodeDlg::DeleteFromContainer() {
  // One job at a time: a delete is not started beside a running encryption or decryption.
  if (m_bEncryptMode || (!m_bIdle && m_deleteSelection.empty())) return;
  const std::vector<std::int32_t> selected = SelectedItemData();
  if (selected.empty()) return ShowMessage(QStringLiteral("请选择要删除的文件！"));
  const auto free = static_cast<std::int64_t>(jobs::GetFreeDiskSpace(m_szContainerPath));
  std::int64_t length = 0;
  {
    std::unique_ptr<platform::File> file = platform::RealFileSystem().OpenForRead(m_szContainerPath);
    if (!file) return;
    length = file->Size();
  }
  if (length >= free) return ShowMessage(QStringLiteral("剩余磁盘空间不足，无法执行操作！"));
  if (!m_deleteSelection.empty()) return ShowMessage(QStringLiteral("正在删除中，请稍后！"));
  m_deleteSelection = selected;
  if (m_list->rowCount() == static_cast<int>(selected.size())) {
    m_deleteSelection.clear();
    return ShowMessage(QStringLiteral("不能从加密文件中删除所有文件！"));
  }
  m_lblProgress->setText(QString());
  m_progress->hide();
  m_lblProgress->hide();
  m_lblStatus->hide();
  const auto answer = UserPrompts::Ask(
      this,
      QStringLiteral("是否要从加密文件中删除选中的%1个文件，删除后的文件将不可恢复！")
          .arg(selected.size()),
      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer != QMessageBox::Ok) {
    m_deleteSelection.clear();
    return;
  }
  m_lblProgress->show();
  m_lblProgress->setText(QStringLiteral("删除进度："));
  m_lblStatus->hide();
  m_progress->setValue(0);
  m_progress->show();
  UpdateData();  // the password as typed now goes to the job
  BeginJob();
  // A delete can be stopped like the other jobs, and the button says so.
  m_btnClose->setText(QStringLiteral("取消"));
  m_bJobEncrypts = false;
  m_jobContainerPath = m_szContainerPath;
  jobs::DeletionJob job{m_szContainerPath, jobs::JobPassword(m_strPassword), m_deleteSelection};
  m_jobs->Start([job = std::move(job)](jobs::EventNotificationTarget&, const jobs::JobContext& context) {
    jobs::DeletionJobProc(job, context);
  });
}

bool CTVXEncodeDlg::AcceptsDrop(const QMimeData* data, const QPoint& pos) const {
  if (!m_bIdle) return false;  // a drop adds or selects, as the locked buttons would
  const QStringList files = LocalFiles(data);
  if (files.isEmpty()) return false;
  // Encrypt mode: files dropped on the list; decrypt mode: one file dropped anywhere.
  if (m_bEncryptMode) return m_list->geometry().contains(pos);
  return files.size() == 1;
}

void CTVXEncodeDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData(), event->position().toPoint())) event->acceptProposedAction();
}

void CTVXEncodeDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsDrop(event->mimeData(), event->position().toPoint())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void CTVXEncodeDlg::dropEvent(QDropEvent* event) {
  if (!AcceptsDrop(event->mimeData(), event->position().toPoint())) return event->ignore();
  event->acceptProposedAction();
  const QStringList files = LocalFiles(event->mimeData());
  if (m_bEncryptMode) {
    AddSourceFiles(files);
  } else {
    SelectContainer(files.constFirst());
  }
}

}  // namespace tvx::ui
