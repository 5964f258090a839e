// The main dialog's commands that start the encrypt and decrypt jobs, and the small ones around
// them: Browse, Close/Cancel, show password, the web button.
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <algorithm>
#include <initializer_list>

#include "engine/cancel_flag.h"
#include "jobs/disk_checks.h"
#include "jobs/job_inputs.h"
#include "jobs/job_procs.h"
#include "jobs/job_runner.h"
#include "platform/file_system.h"
#include "ui/controls/trans_check_box.h"
#include "ui/controls/transparent_static.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/password_mask_style.h"
#include "ui/password_rules.h"
#include "ui/show_message.h"
#include "ui/tvx_encode_dlg.h"
#include "ui/user_prompts.h"
#include "ui/web_addresses.h"

namespace tvx::ui {
namespace {

const QString kCodeFilter = QStringLiteral("Code Files(*.code);;All Files(*.*)");

// True when `output` is one of the source rows' paths, spelled the same or naming the same file.
bool OutputIsASource(const FileRowList& rows, const std::string& output) {
  return std::any_of(rows.begin(), rows.end(), [&](const FileRow& row) {
    return row.path == output || platform::IsSameFile(platform::RealFileSystem(), row.path, output);
  });
}

}  // namespace

void CTVXEncodeDlg::Start() {
  // The list's menu reaches Start also while the button is disabled: one job at a time. Its
  // decrypt command has cleared the scope question for this Start only.
  if (!m_bIdle) {
    m_bAskDecryptScope = true;
    return;
  }
  // The end notes name the kind of job started here, not the mode shown when it ends.
  m_bJobEncrypts = m_bEncryptMode;
  UpdateData();
  m_progress->setValue(0);
  SetStatusText(QString());
  if (m_bEncryptMode) {
    StartEncrypt();
  } else {
    StartDecrypt();
  }
}

void CTVXEncodeDlg::StartEncrypt() {
  m_szOutputFile = jobs::ToNarrow(m_strOutputPath);
  if (m_sourceRows.empty()) return ShowMessage(QStringLiteral("请添加源文件！"));
  if (m_szOutputFile.empty()) return ShowMessage(QStringLiteral("请选择生成文件！"));
  // The jobs drop the blanks around a password: one of blanks alone would protect nothing.
  if (m_strPassword.trimmed().isEmpty()) return ShowMessage(QStringLiteral("请输入加密密码！"));
  if (OutputIsASource(m_sourceRows, m_szOutputFile)) {
    return ShowMessage(QStringLiteral("源文件中不能包含生成文件！"));
  }
  const bool sealed = m_chkSealed->isChecked();
  const bool folders = std::any_of(m_sourceRows.begin(), m_sourceRows.end(), [](const FileRow& row) { return row.folder; });
  if (!sealed && folders) {
    return ShowMessage(QStringLiteral("经典格式不能打包文件夹！请勾选“加固加密”，或移除文件夹。"));
  }
  if (!sealed && !FitsClassicFormat(m_strPassword)) return ShowMessage(ClassicPasswordTooLongNote());
  // One typo would lock the user out of the new container: the password is asked once more.
  const std::optional<QString> again = UserPrompts::PasswordAgain(this);
  if (!again) return;
  if (jobs::JobPassword(*again) != jobs::JobPassword(m_strPassword)) {
    return ShowMessage(QStringLiteral("两次输入的密码不一致，请重新输入！"));
  }
  // A path typed by hand has not been through the save dialog's overwrite question: ask it here.
  // The existing file is not removed: the job puts the new container in its place only once it
  // is whole, so a failed or cancelled job leaves it as it was. A folder is never replaced: the
  // job then fails.
  const bool folder = platform::IsDirectory(platform::RealFileSystem(), m_szOutputFile);
  if (!folder && platform::Exists(platform::RealFileSystem(), m_szOutputFile) && m_strOutputPath != m_strConfirmedOutput) {
    const auto answer = UserPrompts::Ask(
        this, QStringLiteral("文件%1已存在，是否覆盖？").arg(m_strOutputPath),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
  }
  BusySwitch();
  m_progress->setValue(0);
  SetStatusText(QString());
  m_nCompressMode = m_chkCompress->isChecked() ? CompressionMode::kZip : CompressionMode::kStore;
  m_lblProgress->setText(QStringLiteral("加密进度："));

  jobs::EncryptJob job =
      jobs::MakeEncryptJob(m_strPassword, m_szOutputFile, m_nCompressMode, m_sourceRows);
  job.sealed = sealed;
  m_jobSourcePaths.clear();
  for (const EncryptSource& source : job.sources) m_jobSourcePaths.push_back(source.path);
  m_jobs->Start([job = std::move(job)](jobs::EventNotificationTarget&, const jobs::JobContext& context) {
    jobs::EncryptJobProc(job, context);
  });
}

void CTVXEncodeDlg::StartDecrypt() {
  m_szOutputFolder = jobs::ToNarrow(m_strOutputPath);
  if (m_szContainerPath.empty()) return ShowMessage(QStringLiteral("请选择源文件！"));
  if (m_strOutputPath.isEmpty() && !BrowseForFolder()) return;
  if (!jobs::IsExistingFolder(m_strOutputPath)) {
    return ShowMessage(QStringLiteral("生成路径不是有效的文件路径！"));
  }
  if (m_strPassword.isEmpty()) return ShowMessage(QStringLiteral("请输入解密密码！"));

  // The scope is settled before the dialog turns busy, so a refusal leaves it idle.
  m_decryptSelection = SelectedItemData();
  if (m_bAskDecryptScope) {
    if (!m_decryptSelection.empty()) {
      const auto answer = UserPrompts::Ask(
          this, QStringLiteral("是否只解密选中文件，选择否则解密所有文件！"),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
      if (answer != QMessageBox::Yes) m_decryptSelection.clear();
    }
  } else {
    m_bAskDecryptScope = true;
    if (m_decryptSelection.empty()) return ShowMessage(QStringLiteral("请选择需要解密的文件！"));
  }

  BusySwitch();
  m_lblProgress->setText(QStringLiteral("解密进度："));
  jobs::DecryptJob job{m_szContainerPath, m_szOutputFolder, jobs::JobPassword(m_strPassword),
                       m_decryptSelection};
  m_jobs->Start([this, job = std::move(job)](jobs::EventNotificationTarget& target, const jobs::JobContext& context) {
    // The overwrite question waits for the user on the dialog's thread; a dialog gone keeps the file.
    const auto ask = [this, &target](const std::string& path) {
      OverwriteAnswer answer = OverwriteAnswer::kNo;
      target.RunOnReceiverThread([&] { answer = UserPrompts::AskOverwrite(this, jobs::FromNarrow(path)); });
      return answer;
    };
    jobs::DecryptJobProc(
        job, context, [this, &target] { target.RunOnReceiverThread([this] { ClearListSelection(); }); }, ask);
  });
}

bool CTVXEncodeDlg::BrowseForFolder() {
  const QString chosen = UserPrompts::ExistingFolder(this, QStringLiteral("将文件解密到哪个文件夹"),
                                                     QDir::currentPath());
  if (chosen.isEmpty()) return false;
  // Exactly one separator at the end, also for the root folder.
  QString text = QDir::toNativeSeparators(chosen) + QDir::separator();
  const QString doubled = QString(QDir::separator()) + QDir::separator();
  while (text.endsWith(doubled)) text.chop(1);
  m_strOutputPath = text;
  m_editOutput->setText(text);
  m_szOutputFolder = jobs::ToNarrow(text);
  return true;
}

void CTVXEncodeDlg::BeginJob() {
  m_bIdle = false;
  m_bCancelling = false;
  m_jobRenamed.clear();
  m_jobNotCreated.clear();
  SetJobInputsEnabled(false);
}

void CTVXEncodeDlg::SetJobInputsEnabled(bool enabled) {
  // What the running job was started with stays as it was: mode, files, format, paths, password.
  const std::initializer_list<QWidget*> controls = {m_radioEncrypt, m_radioDecrypt, m_btnBrowse,   m_btnStart,
                                                    m_btnAddSelect, m_btnRemovePreview, m_chkCompress, m_chkSealed,
                                                    m_editOutput,   m_editPassword};
  for (QWidget* control : controls) control->setEnabled(enabled);
}

void CTVXEncodeDlg::BusySwitch() {
  BeginJob();
  m_lblProgress->show();
  m_lblStatus->show();
  m_progress->show();
  m_btnClose->setText(QStringLiteral("取消"));
}

void CTVXEncodeDlg::OnBrowse() {
  if (!m_bEncryptMode) {
    BrowseForFolder();
    return;
  }
  const QString chosen = UserPrompts::SaveFileName(this, QStringLiteral("选择生成文件"), kCodeFilter,
                                                   QStringLiteral("code"));
  if (chosen.isEmpty()) return;
  m_editOutput->setText(chosen);
  m_szOutputFile = jobs::ToNarrow(chosen);
  m_strConfirmedOutput = chosen;
}

void CTVXEncodeDlg::reject() {
  if (m_bIdle || m_bPreviewing) {
    QDialog::reject();
  } else {
    g_cancelRequested = 1;
    // The job stops at its next check, which may be a while into a large file: say so at once.
    m_bCancelling = true;
    SetStatusText(QStringLiteral("正在取消…"));
    m_lblStatus->show();
  }
}

void CTVXEncodeDlg::OnShowPassword() {
  if (m_bPasswordMasked) {
    m_editPassword->setEchoMode(QLineEdit::Normal);
    m_bPasswordMasked = false;
  } else {
    m_maskStyle->SetMaskCharacter(kPasswordMask);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_bPasswordMasked = true;
  }
  FitEchoFont(*m_editPassword, kFittedMaskCount);
  m_editPassword->update();
}

void CTVXEncodeDlg::OnWeb() {
  // Without a browser Qt only writes to standard error, which a desktop user never sees.
  const QString address = QString::fromLatin1(kDownloadPage);
  if (!UserPrompts::OpenUrl(QUrl(address))) ShowMessage(NoBrowserNote(address));
}

std::vector<std::int32_t> CTVXEncodeDlg::SelectedItemData() const {
  std::vector<std::int32_t> data;
  for (int row : m_list->SelectedRows()) data.push_back(m_list->ItemData(row));
  return data;
}

}  // namespace tvx::ui
