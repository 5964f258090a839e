// The main dialog's reactions to the notifications of the running job.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "jobs/job_inputs.h"
#include "jobs/job_notify_event.h"
#include "jobs/job_procs.h"
#include "platform/path.h"
#include "ui/controls/transparent_static.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/show_message.h"
#include "ui/tvx_encode_dlg.h"

namespace tvx::ui {

void CTVXEncodeDlg::BackToIdle() {
  SetJobInputsEnabled(true);
  m_bIdle = true;
  if (m_bCancelling) {
    // The job ended before it saw the request: nothing is being cancelled any more.
    m_bCancelling = false;
    SetStatusText(QString());
  }
}

void CTVXEncodeDlg::EndJobUi() {
  BackToIdle();
  // The job is over: no file is being encrypted or written any more.
  SetStatusText(QString());
  m_btnClose->setText(QStringLiteral("关闭"));
}

void CTVXEncodeDlg::ClearListSelection() { m_list->clearSelection(); }

void CTVXEncodeDlg::OnJobNotify(const jobs::JobNotifyEvent& notify) {
  const std::int32_t code = notify.code();
  // Once Cancel is pressed the status line keeps saying so; what the job still reports is past.
  const bool statusOnly = code >= 0 || code == JN_LEGACY_WRITING || code == JN_WRITING;
  if (m_bCancelling && statusOnly) return;
  if (code >= 0) {
    const std::int64_t row = notify.value();
    const QString path = row >= 0 && row < static_cast<std::int64_t>(m_jobSourcePaths.size())
                             ? jobs::FromNarrow(m_jobSourcePaths[static_cast<std::size_t>(row)])
                             : QString();
    SetStatusText(QStringLiteral("正在加密：%1").arg(path));
    return;
  }
  switch (code) {
    case JN_PROGRESS:
      m_progress->setValue(static_cast<int>(std::clamp<std::int64_t>(notify.value(), 0, 100)));
      break;
    case JN_SUCCEEDED:
      EndJobUi();
      if (m_bJobEncrypts) {
        ShowMessage(QStringLiteral("加密成功！"));
      } else {
        ShowDecryptReports(true);
      }
      break;
    case JN_FAILED:
      EndJobUi();
      ShowMessage(WithReason(m_bJobEncrypts ? QStringLiteral("加密失败！") : QStringLiteral("解密失败！"), notify));
      break;
    case JN_CANCELLED:
      m_bCancelling = false;  // the window closes still saying so
      BackToIdle();
      QDialog::reject();  // a cancelled job ends the program
      break;
    case JN_WRONG_PASSWORD:
      EndJobUi();
      m_deleteSelection.clear();
      ShowMessage(WrongPasswordNote(QStringLiteral("密码错误，解密失败！")));
      break;
    case JN_LEGACY_WRITING:
      SetStatusText(QStringLiteral("正在生成：%1")
                        .arg(jobs::FromNarrow(platform::JoinPath(jobs::ToNarrow(m_strOutputPath), notify.text()))));
      repaint();
      break;
    case JN_NOT_CONTAINER:
      EndJobUi();
      ShowMessage(WithReason(
          QStringLiteral("文件：%1不是加密文件，解密失败！").arg(jobs::FromNarrow(m_szContainerPath)), notify));
      break;
    case JN_DECRYPTED:
      EndJobUi();
      ShowDecryptReports(true);
      break;
    case JN_WRITING:
      SetStatusText(QStringLiteral("正在生成：%1").arg(jobs::FromNarrow(notify.text())));
      break;
    case JN_DELETED:
      EndJobUi();
      OnEntriesDeleted(notify.value());
      break;
    case JN_DELETE_FAILED:
      EndJobUi();
      m_deleteSelection.clear();
      ShowMessage(WithReason(QStringLiteral("发生错误，删除失败！"), notify));
      break;
    case JN_NOT_CREATED:
      // Kept for the end's note: a job in which a file failed does not end with success alone.
      for (const std::string& path : notify.report().notCreated) m_jobNotCreated << jobs::FromNarrow(path);
      if (m_bIdle) ShowDecryptReports(false);  // no job to end: shown as it comes
      break;
    case JN_RENAMED:
      // The files the entries were written to, not their stored names.
      for (const DecryptReport::Renamed& renamed : notify.report().renamed) m_jobRenamed << jobs::FromNarrow(renamed.path);
      if (m_bIdle) ShowDecryptReports(false);
      break;
    case JN_OPENED:
      EndJobUi();
      OnFileOpened(notify.text());
      break;
    case JN_OPEN_FAILED:
      EndJobUi();
      ShowMessage(WithReason(QStringLiteral("文件打开失败！"), notify));
      break;
    case JN_ADDED:
      EndJobUi();
      ShowMessage(QStringLiteral("共添加%1个文件！").arg(notify.value()));
      // The list shows the container as it is now, when it still shows that container.
      if (!m_bEncryptMode && !m_szContainerPath.empty() && m_szContainerPath == m_jobContainerPath) Preview();
      break;
    case JN_ADD_FAILED:
      EndJobUi();
      ShowMessage(WithReason(QStringLiteral("发生错误，添加失败！"), notify));
      break;
    default:
      break;  // codes of no meaning here
  }
}

QString CTVXEncodeDlg::WithReason(const QString& note, const jobs::JobNotifyEvent& notify) {
  return notify.text().empty() ? note : note + u'\n' + jobs::FromNarrow(notify.text());
}

void CTVXEncodeDlg::ShowDecryptReports(bool jobEnded) {
  const QStringList renamed = std::exchange(m_jobRenamed, {});
  const QStringList notCreated = std::exchange(m_jobNotCreated, {});
  if (!renamed.isEmpty()) {
    ShowMessage(QStringLiteral("以下文件因重名或名称过长已改名保存：%1").arg(renamed.join(QStringLiteral("；"))));
  }
  if (!notCreated.isEmpty()) {
    ShowMessage(notCreated.join(QStringLiteral("；")) + QStringLiteral("解密失败") + u'\n' +
                QStringLiteral("其余文件已解密。"));
  } else if (jobEnded) {
    ShowMessage(QStringLiteral("解密成功！"));
  }
}

void CTVXEncodeDlg::OnEntriesDeleted(std::int64_t count) {
  const std::vector<std::int32_t> deleted = std::move(m_deleteSelection);
  m_deleteSelection.clear();
  // The rows are renumbered only while they still show the container that was rewritten; after a
  // switch to another container they belong to that one and stay as they are.
  if (!m_bEncryptMode && m_szContainerPath == m_jobContainerPath) {
    std::erase_if(m_containerRows, [&](const FileRow& row) {
      return std::find(deleted.begin(), deleted.end(), row.number) != deleted.end();
    });
    // The rewritten container's entries are numbered by position again, as a new preview would.
    std::int32_t next = 0;
    for (FileRow& row : m_containerRows) row.number = next++;
    m_list->RemoveRowsByNumber(deleted);
    for (int row = 0; row < m_list->rowCount(); ++row) {
      if (QTableWidgetItem* item = m_list->item(row, 0)) item->setData(ZListCtrl::kItemDataRole, row);
    }
  }
  ShowMessage(QStringLiteral("共删除%1个文件！").arg(count));
}

}  // namespace tvx::ui
