// The list's commands that use the previewed container without restoring all of it: open one
// entry (a double click, or 打开) in the desktop's application for its type, from a private
// folder that the program empties when it ends; and add files to the container (添加文件).
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "jobs/job_inputs.h"
#include "jobs/job_procs.h"
#include "jobs/job_runner.h"
#include "platform/file_system.h"
#include "platform/private_folder.h"
#include "platform/path.h"
#include "ui/controls/trans_check_box.h"
#include "ui/controls/transparent_static.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/show_message.h"
#include "ui/tvx_encode_dlg.h"
#include "ui/user_prompts.h"

namespace tvx::ui {
namespace {

// Why the private folder cannot be made, for the note that says so.
QString PrivateFolderNote(platform::PrivateFolderProblem problem, const std::string& where) {
  const QString folder = jobs::FromNarrow(where);
  QString why;
  switch (problem) {
    case platform::PrivateFolderProblem::kNone:
      return QString();
    case platform::PrivateFolderProblem::kRuntimeFolderUnset:
      why = QStringLiteral("环境变量 XDG_RUNTIME_DIR 未设置或不是绝对路径，找不到只属于你、保存在内存中的文件夹。");
      break;
    case platform::PrivateFolderProblem::kRuntimeFolderUnsafe:
      why = QStringLiteral("XDG_RUNTIME_DIR（%1）不是只属于你的文件夹。").arg(folder);
      break;
    case platform::PrivateFolderProblem::kRuntimeFolderOnDisk:
      why = QStringLiteral("XDG_RUNTIME_DIR（%1）不在内存中，解密的文件会写到磁盘上。").arg(folder);
      break;
    case platform::PrivateFolderProblem::kCannotCreate:
      why = QStringLiteral("无法在%1中创建临时文件夹。").arg(folder);
      break;
  }
  return QStringLiteral("无法打开文件：") + why + u'\n' + QStringLiteral("请用“解密选定文件”将它解密到磁盘上。");
}

}  // namespace

void CTVXEncodeDlg::OpenSelectedFile() {
  if (m_bEncryptMode || !m_bIdle) return;
  const std::vector<std::int32_t> selected = SelectedItemData();
  if (selected.size() != 1) return ShowMessage(QStringLiteral("请选择一个要打开的文件！"));
  OpenFile(selected.front());
}

void CTVXEncodeDlg::OpenFile(std::int32_t number) {
  if (m_bEncryptMode || !m_bIdle) return;
  const auto row = std::find_if(m_containerRows.begin(), m_containerRows.end(),
                                [&](const FileRow& r) { return r.number == number; });
  if (row == m_containerRows.end()) return;
  if (row->folder) return ShowMessage(QStringLiteral("文件夹不能打开，请选择其中的文件！"));
  UpdateData();
  if (m_strPassword.isEmpty()) return ShowMessage(QStringLiteral("请输入解密密码！"));
  // Made once, at the first file opened; everything in it goes with the dialog.
  if (!m_openedFiles) {
    platform::PrivateFolderProblem problem = platform::PrivateFolderProblem::kNone;
    std::string where;
    m_openedFiles = platform::PrivateFolder::Create(&problem, &where);
    if (!m_openedFiles) return ShowMessage(PrivateFolderNote(problem, where));
  }
  // A folder of its own for each file opened: two entries of one name, or one entry opened twice
  // while the first copy is still shown, never meet.
  const std::optional<std::string> folder = m_openedFiles->NewSubfolder();
  if (!folder) return ShowMessage(PrivateFolderNote(platform::PrivateFolderProblem::kCannotCreate, m_openedFiles->path()));

  BusySwitch();
  m_progress->setValue(0);
  m_lblProgress->setText(QStringLiteral("打开进度："));
  SetStatusText(QStringLiteral("正在打开：%1").arg(jobs::FromNarrow(row->name)));
  m_bJobEncrypts = false;
  jobs::OpenJob job{m_szContainerPath, *folder, jobs::JobPassword(m_strPassword), number};
  m_jobs->Start([job = std::move(job)](jobs::EventNotificationTarget&, const jobs::JobContext& context) {
    jobs::OpenJobProc(job, context);
  });
}

void CTVXEncodeDlg::OnFileOpened(const std::string& path) {
  // The application for the file's type reads it from the private folder.
  if (!UserPrompts::OpenUrl(QUrl::fromLocalFile(jobs::FromNarrow(path)))) {
    ShowMessage(QStringLiteral("没有能打开%1的程序！").arg(jobs::FromNarrow(path)));
  }
}

void CTVXEncodeDlg::AddToContainer() {
  if (m_bEncryptMode || !m_bIdle) return;
  UpdateData();
  if (m_szContainerPath.empty()) return ShowMessage(QStringLiteral("请选择源文件！"));
  if (m_strPassword.isEmpty()) return ShowMessage(QStringLiteral("请输入解密密码！"));
  const QStringList chosen = UserPrompts::OpenFileNames(this, QStringLiteral("添加文件"), QStringLiteral("All Files (*.*)"));
  if (chosen.isEmpty()) return;
  // The checks of encrypt mode's Add files and Start: files only, each named once, none of them
  // the container itself.
  std::vector<EncryptSource> sources;
  QString notes;
  for (const QString& path : chosen) {
    const std::string narrow = jobs::ToNarrow(path);
    if (platform::IsDirectory(platform::RealFileSystem(), narrow)) {
      return ShowMessage(QStringLiteral("不能添加文件夹，请选择文件！"));
    }
    if (platform::IsSameFile(platform::RealFileSystem(), narrow, m_szContainerPath)) {
      return ShowMessage(QStringLiteral("不能把加密文件本身添加到其中！"));
    }
    std::optional<platform::FileInfo> info = platform::RealFileSystem().Stat(narrow);
    if (!info || !platform::RealFileSystem().OpenForRead(narrow)) {
      notes += QStringLiteral("%1无法打开,将被忽略;").arg(jobs::FromNarrow(platform::LastComponent(narrow)));
      continue;
    }
    if (std::any_of(sources.begin(), sources.end(), [&](const EncryptSource& s) { return s.path == narrow; })) continue;
    // Its last-access time, as encrypt mode's rows take it.
    sources.push_back({narrow, static_cast<std::uint32_t>(std::max<std::int64_t>(info->access_time, 0))});
  }
  if (!notes.isEmpty()) ShowMessage(notes);
  if (sources.empty()) return;

  BusySwitch();
  m_progress->setValue(0);
  m_lblProgress->setText(QStringLiteral("添加进度："));
  m_bJobEncrypts = false;
  m_jobContainerPath = m_szContainerPath;
  // Compressed as encrypt mode would compress them.
  m_nCompressMode = m_chkCompress->isChecked() ? CompressionMode::kZip : CompressionMode::kStore;
  m_jobSourcePaths.clear();
  for (const EncryptSource& source : sources) m_jobSourcePaths.push_back(source.path);
  jobs::AddJob job{m_szContainerPath, std::move(sources), m_nCompressMode, jobs::JobPassword(m_strPassword)};
  m_jobs->Start([job = std::move(job)](jobs::EventNotificationTarget&, const jobs::JobContext& context) {
    jobs::AddJobProc(job, context);
  });
}

}  // namespace tvx::ui
