#include "ui/tvx_encode_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QWindow>
#include <algorithm>

#include "jobs/job_notify_event.h"
#include "jobs/job_runner.h"
#include "platform/private_folder.h"
#include "res/resource.h"
#include "res/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/resources.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/trans_check_box.h"
#include "ui/controls/transparent_static.h"
#include "ui/controls/zlist_ctrl.h"
#include "engine/container.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/folder_rows.h"
#include "ui/preview_runner.h"
#include "ui/password_mask_style.h"
#include "ui/password_rules.h"
#include "ui/show_message.h"

namespace tvx::ui {
CTVXEncodeDlg::CTVXEncodeDlg(QWidget* parent)
    : QDialog(parent),
      m_preview(std::make_unique<PreviewRunner>()),
      m_jobs(std::make_unique<jobs::JobRunner>(this, platform::RealFileSystem())),
      m_previewContext(m_jobs->QuietContext()) {
  m_hIcon = LoadIcon(res::kIconApplication);
  m_background = LoadBitmap(res::kBitmapBackground);
  CreateControls();
  OnInitDialog();
}

CTVXEncodeDlg::~CTVXEncodeDlg() {
  // Stop deliveries and wait for a job still on its way out before the widgets go.
  m_jobs.reset();
  m_openedFiles.reset();  // no job writes into it any more
  m_preview.reset();
  if (m_bPreviewing) QApplication::restoreOverrideCursor();
  if (m_editPassword) m_editPassword->setStyle(nullptr);
  delete m_maskStyle;
}

void CTVXEncodeDlg::CreateControls() {
  const res::DialogTemplate& t = res::kMainTemplate;
  SetUpDialogWindow(this, t);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setAcceptDrops(true);
  // Controls in tab order; creation order is Qt's tab order.
  for (const res::ControlTemplate& c : t.controls) {
    const QString text = QString::fromUtf8(c.text);
    QWidget* widget = nullptr;
    switch (c.id) {
      case kIdStartButton:
        widget = m_btnStart = new QPushButton(text, this);
        m_btnStart->setDefault(true);
        break;
      case kIdCloseButton: widget = m_btnClose = new QPushButton(text, this); break;
      case kIdEncryptRadio: widget = m_radioEncrypt = new QRadioButton(text, this); break;
      case kIdDecryptRadio: widget = m_radioDecrypt = new QRadioButton(text, this); break;
      case kIdSourceLabel: widget = m_lblSource = new CTransparentStatic(text, this); break;
      case kIdOutputLabel: widget = m_lblOutput = new CTransparentStatic(text, this); break;
      case kIdOutputEdit: widget = m_editOutput = new QLineEdit(this); break;
      case kIdBrowseButton: widget = m_btnBrowse = new QPushButton(text, this); break;
      case kIdPasswordLabel: widget = m_lblPassword = new CTransparentStatic(text, this); break;
      case kIdPasswordEdit:
        widget = m_editPassword = new QLineEdit(this);
        m_editPassword->setEchoMode(QLineEdit::Password);
        // What the sealed format takes, in both modes and whatever the check box says: the box
        // never cuts a password, Start says when the classic format would not use it whole.
        m_editPassword->setMaxLength(PasswordBoxLength());
        m_editPassword->setToolTip(PasswordToolTip());
        break;
      case kIdProgressLabel: widget = m_lblProgress = new CTransparentStatic(text, this); break;
      case kIdStatusLabel: widget = m_lblStatus = new CTransparentStatic(text, this); break;
      case kIdProgressBar:
        widget = m_progress = new QProgressBar(this);
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_progress->setTextVisible(false);
        break;
      case kIdWebButton: widget = m_btnWeb = new CxSkinButton(this); break;
      case kIdFileList: widget = m_list = new ZListCtrl(this); break;
      case kIdAddOrSelectButton: widget = m_btnAddSelect = new QPushButton(text, this); break;
      case kIdRemoveOrPreviewButton: widget = m_btnRemovePreview = new QPushButton(text, this); break;
      case kIdCompressCheckBox: widget = m_chkCompress = new CTransCheckBox(text, this); break;
      case kIdSealedCheckBox: widget = m_chkSealed = new CTransCheckBox(text, this); break;
      case kIdShowPasswordButton: widget = m_btnShowPassword = new CxSkinButton(this); break;
      default: continue;
    }
    PlaceControl(widget, c);
  }
  m_maskStyle = new PasswordMaskStyle;
  m_maskStyle->SetMaskCharacter(kPasswordMask);
  m_editPassword->setStyle(m_maskStyle);
  FitEchoFont(*m_editPassword, kFittedMaskCount);

  SetUpKeyboard();

  connect(m_btnStart, &QPushButton::clicked, this, [this] { Start(); });
  connect(m_btnClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_radioEncrypt, &QRadioButton::clicked, this, [this] { OnModeEncrypt(); });
  connect(m_radioDecrypt, &QRadioButton::clicked, this, [this] { OnModeDecrypt(); });
  connect(m_btnBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(m_btnWeb, &CxSkinButton::clicked, this, [this] { OnWeb(); });
  connect(m_btnAddSelect, &QPushButton::clicked, this, [this] { OnAddOrSelect(); });
  connect(m_btnRemovePreview, &QPushButton::clicked, this, [this] { OnRemoveOrPreview(); });
  connect(m_btnShowPassword, &CxSkinButton::clicked, this, [this] { OnShowPassword(); });
  connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectSubtrees(); });
}

void CTVXEncodeDlg::SetUpKeyboard() {
  // Alt with a letter reaches every control; the texts stay as they are, the guide lists the keys.
  const struct {
    QWidget* control;
    Qt::Key key;
  } keys[] = {
      {m_radioEncrypt, Qt::Key_E},   {m_radioDecrypt, Qt::Key_D},     {m_btnAddSelect, Qt::Key_A},
      {m_btnRemovePreview, Qt::Key_V}, {m_list, Qt::Key_L},           {m_chkCompress, Qt::Key_C},
      {m_chkSealed, Qt::Key_G},      {m_editOutput, Qt::Key_O},       {m_btnBrowse, Qt::Key_B},
      {m_editPassword, Qt::Key_P},   {m_btnShowPassword, Qt::Key_H},  {m_btnWeb, Qt::Key_I},
      {m_btnStart, Qt::Key_S},       {m_btnClose, Qt::Key_Q},
  };
  for (const auto& [control, key] : keys) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
    shortcut->setObjectName(QStringLiteral("alt+%1").arg(QKeySequence(key).toString().toLower()));
    connect(shortcut, &QShortcut::activated, control, [control] {
      if (!control->isEnabled() || !control->isVisible()) return;
      control->setFocus(Qt::ShortcutFocusReason);
      // A button acts at once, as a mnemonic does; a box or the list only takes the focus.
      if (auto* button = qobject_cast<QAbstractButton*>(control)) button->click();
    });
  }
  // The round picture buttons have no text of their own for a screen reader.
  m_btnWeb->setAccessibleName(QStringLiteral("信息"));
  m_btnShowPassword->setAccessibleName(QStringLiteral("密码可见"));
}

void CTVXEncodeDlg::OnInitDialog() {
  setWindowIcon(m_hIcon);
  m_radioDecrypt->setChecked(true);
  m_lblProgress->hide();
  m_lblStatus->hide();
  m_progress->hide();
  m_btnClose->setText(QStringLiteral("关闭"));
  m_btnWeb->AttachTooltip(QStringLiteral("信息"));
  m_btnWeb->AssignSkinBitmaps(res::kBitmapWebNormal, res::kBitmapWebPressed, res::kBitmapWebHover,
                              res::kBitmapWebMask);
  m_btnShowPassword->AttachTooltip(QStringLiteral("密码可见"));
  m_btnShowPassword->AssignSkinBitmaps(res::kBitmapEyeNormal, res::kBitmapEyePressed,
                                       res::kBitmapEyeHover, res::kBitmapEyeMask);
  m_list->SetEncryptView(false);
  m_list->SetupColumns();
  m_chkCompress->setChecked(true);
  m_chkCompress->hide();
  m_chkSealed->setChecked(false);
  // What the default leaves unprotected, said where it is chosen, as tvx encrypt says it.
  m_chkSealed->setToolTip(QStringLiteral(
      "不勾选时使用经典格式：所有版本的 TVXEncode 都能打开，但只能防止随意查看，并保存每个文件的完整路径。"
      "需要抵御攻击者的文件请勾选加固加密。 (Unchecked, the classic format keeps casual eyes out only and "
      "stores each file's absolute path; check it for anything that must hold against an attacker.)"));
  m_chkSealed->hide();
  m_lblSource->hide();
  m_list->SetOwner(this);
}

void CTVXEncodeDlg::SelectSubtrees() {
  // A folder of a sealed container stands for everything below it, for decrypt and delete alike.
  if (m_bEncryptMode) return;
  const std::vector<std::int32_t> selected = SelectedItemData();
  const std::vector<std::int32_t> whole = WithSubtrees(m_containerRows, selected);
  if (whole.size() == selected.size()) return;
  for (int row = 0; row < m_list->rowCount(); ++row) {
    if (std::find(whole.begin(), whole.end(), m_list->ItemData(row)) == whole.end()) continue;
    m_list->selectionModel()->select(m_list->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

QString CTVXEncodeDlg::WrongPasswordNote(const QString& note) const {
  // The classic key ignores what passes its 16 bytes: say so where that may be why.
  if (FitsClassicFormat(m_strPassword)) return note;
  // A container whose format takes the password whole: the rule is not why.
  std::unique_ptr<Container> container;
  if (ExamineContainer(m_previewContext, m_szContainerPath, {}, &container).ok() &&
      TakesWholePassword(container->traits(), m_strPassword)) {
    return note;
  }
  return note + u'\n' + ClassicPasswordRule();
}

void CTVXEncodeDlg::UpdateData() {
  m_strOutputPath = m_editOutput->text();
  m_strPassword = m_editPassword->text();
}

void CTVXEncodeDlg::SetStatusText(const QString& text) { m_lblStatus->setText(text); }

void CTVXEncodeDlg::OnModeEncrypt() { SwitchMode(true); }
void CTVXEncodeDlg::OnModeDecrypt() { SwitchMode(false); }

void CTVXEncodeDlg::SwitchMode(bool encrypt) {
  if (!m_bIdle) return;  // the running job keeps its mode, its rows and its progress line
  m_lblProgress->setText(QString());
  m_lblStatus->setText(QString());
  m_lblProgress->hide();
  m_lblStatus->hide();
  m_radioEncrypt->setChecked(encrypt);
  m_radioDecrypt->setChecked(!encrypt);
  if (m_bEncryptMode != encrypt) {
    m_editOutput->clear();
    m_editPassword->clear();
  }
  m_lblOutput->setText(encrypt ? QStringLiteral("生成文件：") : QStringLiteral("生成路径："));
  m_lblPassword->setText(encrypt ? QStringLiteral("加密密码：") : QStringLiteral("解密密码："));
  m_btnStart->setText(encrypt ? QStringLiteral("开始加密文件") : QStringLiteral("开始解密文件"));
  m_bEncryptMode = encrypt;
  m_list->SetEncryptView(encrypt);
  m_list->SetupColumns();
  (encrypt ? m_containerRows : m_sourceRows).clear();
  m_list->AppendRows(encrypt ? m_sourceRows : m_containerRows);
  m_btnAddSelect->setText(encrypt ? QStringLiteral("添加文件") : QStringLiteral("选择加密文件"));
  m_btnRemovePreview->setText(encrypt ? QStringLiteral("移除选定文件") : QStringLiteral("预览加密文件"));
  m_chkCompress->setVisible(encrypt);
  m_chkSealed->setVisible(encrypt);
  m_lblSource->setVisible(!encrypt);
  m_progress->hide();
}

bool CTVXEncodeDlg::event(QEvent* event) {
  if (event->type() == jobs::kJobNotifyEventType) {
    OnJobNotify(*static_cast<jobs::JobNotifyEvent*>(event));
    return true;
  }
  return QDialog::event(event);
}

void CTVXEncodeDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_background.isNull()) {
    painter.drawTiledPixmap(rect(), QPixmap::fromImage(m_background));
  }
}

void CTVXEncodeDlg::closeEvent(QCloseEvent* event) {
  // A preview only reads: the window may close, waiting for the listing's end.
  if (!m_bIdle && !m_bPreviewing) {
    ShowMessage(m_bJobEncrypts ? QStringLiteral("数据加密中，请不要关闭窗口！")
                               : QStringLiteral("数据解密中，请不要关闭窗口！"));
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CTVXEncodeDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    OnAbout();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CTVXEncodeDlg::contextMenuEvent(QContextMenuEvent* event) {
  // The window manager's menu cannot take the about entry: the background's menu holds it.
  const QString about = LoadString(res::kStringAboutBox);
  if (about.isEmpty()) return;
  QMenu menu(this);
  menu.addSeparator();
  menu.addAction(about, this, [this] { OnAbout(); });
  menu.exec(event->globalPos());
}

void CTVXEncodeDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CTVXEncodeDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
  // The window moves with the mouse from any free spot of its surface, but only once the mouse
  // moves: a move begun on a mere press outlives a quick tap's release, and the window would
  // follow the pointer until a next click, which it would swallow.
  m_bPressedOnBackground = true;
  m_bDragging = false;
  m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CTVXEncodeDlg::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    // No move without the left button held, whatever became of its release.
    m_bPressedOnBackground = false;
    m_bDragging = false;
    return QDialog::mouseMoveEvent(event);
  }
  const QPoint pointer = event->globalPosition().toPoint();
  if (m_bPressedOnBackground) {
    const QPoint pressedAt = frameGeometry().topLeft() + m_dragOffset;
    if ((pointer - pressedAt).manhattanLength() < QApplication::startDragDistance()) return;
    m_bPressedOnBackground = false;
    // The window manager does it where it can, otherwise the dialog follows the mouse itself.
    if (StartSystemMove()) return;
    m_bDragging = true;
  }
  if (m_bDragging) return move(pointer - m_dragOffset);
  QDialog::mouseMoveEvent(event);
}

void CTVXEncodeDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_bPressedOnBackground = false;
    m_bDragging = false;
  }
  QDialog::mouseReleaseEvent(event);
}

bool CTVXEncodeDlg::StartSystemMove() { return windowHandle() && windowHandle()->startSystemMove(); }

}  // namespace tvx::ui
