// CTVXEncodeDlg: the program's main dialog. It owns all user-interface state (the two file row
// lists, the paths, the password, the selections and the busy flag), switches between encrypt
// and decrypt mode, runs the commands that check the user's choices and start the worker jobs,
// and reacts to the jobs' notifications. Controls are laid out from dialog template 102; their
// ids (ui/control_ids.h) are their object names. User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/classic/encrypt.h"
#include "engine/listed_entry.h"
#include "engine/operation_context.h"
#include "jobs/file_row.h"
#include "ui/controls/zlist_owner.h"

class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tvx::jobs {
class JobNotifyEvent;
class JobRunner;
}  // namespace tvx::jobs

namespace tvx::platform {
class PrivateFolder;
}  // namespace tvx::platform

namespace tvx::ui {

class CTransCheckBox;
class CTransparentStatic;
class CxSkinButton;
class PasswordMaskStyle;
class PreviewRunner;
class ZListCtrl;

using jobs::FileRow;
using jobs::FileRowList;

class CTVXEncodeDlg : public QDialog, public ZListOwner {
  Q_OBJECT

 public:
  explicit CTVXEncodeDlg(QWidget* parent = nullptr);
  ~CTVXEncodeDlg() override;

  // ZListOwner: the list's context menu runs these.
  bool IsEncryptMode() const override { return m_bEncryptMode; }
  void RemoveSelectedFiles() override;
  void SetAskDecryptScope(bool ask) override { m_bAskDecryptScope = ask; }
  void Start() override;
  void DeleteFromContainer() override;
  void OpenFile(std::int32_t number) override;
  void OpenSelectedFile() override;
  void AddToContainer() override;
  bool AcceptsCommands() const override { return m_bIdle; }

  // The commands of the dialog's buttons, also reachable by tests.
  void OnModeEncrypt();             // radio 1000
  void OnModeDecrypt();             // radio 1001
  void OnBrowse();                  // 1005
  void OnAddOrSelect();             // 1010
  void OnRemoveOrPreview();         // 1017
  void OnShowPassword();            // 1003
  void OnWeb();                     // 1009
  void OnAbout();                   // the about entry, F1

  // The Close button (2) and Esc: closes when idle, asks the job to stop while busy.
  void reject() override;

  // Read access for tests and the notification handler.
  bool IsIdle() const { return m_bIdle; }
  const FileRowList& SourceRows() const { return m_sourceRows; }
  const FileRowList& ContainerRows() const { return m_containerRows; }
  const std::string& ContainerPath() const { return m_szContainerPath; }
  const std::string& OutputFolder() const { return m_szOutputFolder; }
  const std::vector<std::int32_t>& DeleteSelection() const { return m_deleteSelection; }
  CompressionMode CompressMode() const { return m_nCompressMode; }
  // True while the dialog itself moves the window after the mouse.
  bool IsDraggingWindow() const { return m_bDragging; }

  // Adds files as Add files does with the paths a picker returned (also dropped files).
  void AddSourceFiles(const QStringList& paths);
  // Selects a container as Select container does with a chosen path (also a dropped file).
  void SelectContainer(const QString& path);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Hands the window's move to the window manager, which then follows the mouse until the button
  // is released; false where it cannot. Virtual for tests.
  virtual bool StartSystemMove();

 private:
  void CreateControls();
  void OnInitDialog();
  // Alt-letter keys for every control and names for the picture buttons.
  void SetUpKeyboard();
  // Copies the texts of boxes 1004 and 1006 into m_strOutputPath and m_strPassword.
  void UpdateData();
  void SwitchMode(bool encrypt);
  void SetStatusText(const QString& text);
  // Extends the list's selection by the subtree of every selected folder row.
  void SelectSubtrees();
  // `note` for a wrong password, with the classic format's rule added where it may be the cause.
  QString WrongPasswordNote(const QString& note) const;

  void StartEncrypt();
  void StartDecrypt();
  // The folder browser; true when a folder was chosen (m_strOutputPath, box 1004 and
  // m_szOutputFolder then hold it, ending with one separator).
  bool BrowseForFolder();
  void BusySwitch();
  // Marks the dialog busy and locks what would change the running job's mode or inputs: the
  // mode buttons, Add files or Select container, Remove or Preview, Browse, Start and drops.
  void BeginJob();
  void SetJobInputsEnabled(bool enabled);
  void AddFiles();
  void Preview();
  void ShowPreview(const Result& listed, const std::vector<ListedEntry>& entries);
  void RemoveSelected();
  // The item data of every selected row, in list order.
  std::vector<std::int32_t> SelectedItemData() const;
  bool AcceptsDrop(const QMimeData* data, const QPoint& pos) const;

  void OnJobNotify(const jobs::JobNotifyEvent& notify);
  void EndJobUi();
  void BackToIdle();
  void OnEntriesDeleted(std::int64_t count);
  // Hands the file an open job restored to the desktop's application for its type.
  void OnFileOpened(const std::string& path);
  // The decryption's reports kept until its end: renamed files, then the files that failed or,
  // when none did and the job has ended, "解密成功！".
  void ShowDecryptReports(bool jobEnded);
  // `note` with the reason a failed job's end code carries, on a second line.
  static QString WithReason(const QString& note, const jobs::JobNotifyEvent& notify);
  void ClearListSelection();

  // Members in the order of the original dialog; widgets are owned by the dialog.
  QIcon m_hIcon;
  QRadioButton* m_radioEncrypt = nullptr;      // 1000
  QRadioButton* m_radioDecrypt = nullptr;      // 1001
  QLineEdit* m_editOutput = nullptr;           // 1004
  QLineEdit* m_editPassword = nullptr;         // 1006
  bool m_bEncryptMode = false;
  QString m_strOutputPath;
  QString m_strPassword;
  FileRowList m_sourceRows;
  FileRowList m_containerRows;
  bool m_bIdle = true;
  QPushButton* m_btnBrowse = nullptr;          // 1005
  QPushButton* m_btnStart = nullptr;           // 1
  QPushButton* m_btnAddSelect = nullptr;       // 1010
  QPushButton* m_btnRemovePreview = nullptr;   // 1017
  QPushButton* m_btnClose = nullptr;           // 2
  QProgressBar* m_progress = nullptr;          // 1012
  CTransparentStatic* m_lblSource = nullptr;   // 1008
  CTransparentStatic* m_lblOutput = nullptr;   // 1014
  CTransparentStatic* m_lblPassword = nullptr; // 1015
  CTransparentStatic* m_lblProgress = nullptr; // 1011
  CTransparentStatic* m_lblStatus = nullptr;   // 1013
  QImage m_background;                         // bitmap 1021, tiled from the client origin
  CxSkinButton* m_btnWeb = nullptr;            // 1009
  CxSkinButton* m_btnShowPassword = nullptr;   // 1003
  bool m_bPasswordMasked = true;
  CompressionMode m_nCompressMode = CompressionMode::kStore;
  bool m_bAskDecryptScope = true;
  std::string m_szContainerPath;
  std::string m_szOutputFolder;
  std::string m_szOutputFile;
  std::vector<std::int32_t> m_decryptSelection;
  std::vector<std::int32_t> m_deleteSelection;
  // Job-notify state: what the running job was started with.
  std::vector<std::string> m_jobSourcePaths;   // encrypt job: the source paths, in row order
  std::string m_jobContainerPath;              // delete job: the container it rewrites
  bool m_bJobEncrypts = false;                 // the kind its notes name, whatever the mode shows
  bool m_bCancelling = false;                  // Cancel was pressed: the status line says so
  QStringList m_jobRenamed;                    // decrypt job: files written under other names
  QStringList m_jobNotCreated;                 // decrypt job: files that could not be restored
  ZListCtrl* m_list = nullptr;                 // 1016
  CTransCheckBox* m_chkCompress = nullptr;     // 1018
  CTransCheckBox* m_chkSealed = nullptr;       // 1019

  // The output file the save dialog returned; the user has agreed to replace it.
  QString m_strConfirmedOutput;
  PasswordMaskStyle* m_maskStyle = nullptr;
  QPoint m_dragOffset;  // the pointer's place on the window since the press that may move it
  bool m_bPressedOnBackground = false;  // the left button went down on the background, no move yet
  bool m_bDragging = false;             // the dialog moves the window after the mouse
  bool m_bPreviewing = false;  // a preview's listing runs; the dialog is busy meanwhile
  std::unique_ptr<PreviewRunner> m_preview;
  std::unique_ptr<jobs::JobRunner> m_jobs;
  // Where opened files are restored; made at the first one, emptied and removed with the dialog.
  std::unique_ptr<platform::PrivateFolder> m_openedFiles;
  OperationContext m_previewContext;  // the jobs' file system and cancel request, without progress
};

}  // namespace tvx::ui
