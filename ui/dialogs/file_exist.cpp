/*
 * Builds the overwrite question from its template: the static control becomes an elided question
 * label, and every other control becomes a button tied to one OverwriteAnswer by its id. A click
 * stores that answer and accepts the dialog, and SetFile rewrites the question with the path.
 */
#include "ui/dialogs/file_exist.h"

#include <QPushButton>

#include "res/resource.h"
#include "res/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/dialogs/elided_label.h"

namespace tvx::ui {

FileExist::FileExist(QWidget* parent) : QDialog(parent) {
  const res::DialogTemplate& t = res::kFileExistTemplate;
  SetUpDialogWindow(this, t);
  for (const res::ControlTemplate& c : t.controls) {
    if (c.kind == res::ControlKind::kStatic) {
      // Should the template hold several statics, the last one becomes the question label.
      m_lblQuestion = new ElidedLabel(this);
      m_lblQuestion->setText(QString::fromUtf8(c.text));
      PlaceControl(m_lblQuestion, c);
      continue;
    }
    auto* button = new QPushButton(QString::fromUtf8(c.text), this);
    PlaceControl(button, c);
    // A button whose id is not listed answers kYes.
    OverwriteAnswer answer = OverwriteAnswer::kYes;
    switch (c.id) {
      case kIdYesToAllButton: m_btnYesAll = button; answer = OverwriteAnswer::kYesToAll; break;
      case kIdYesButton: m_btnYes = button; answer = OverwriteAnswer::kYes; break;
      case kIdNoButton: m_btnNo = button; answer = OverwriteAnswer::kNo; break;
      case kIdNoToAllButton: m_btnNoAll = button; answer = OverwriteAnswer::kNoToAll; break;
      default: break;
    }
    button->setDefault(c.kind == res::ControlKind::kDefaultPushButton);
    connect(button, &QPushButton::clicked, this, [this, answer] { Choose(answer); });
  }
}

void FileExist::SetFile(const QString& path) {
  m_strFile = path;
  // Because the label is elided, a long path shows its start and end, with the whole question in
  // the tool tip.
  m_lblQuestion->setText(QStringLiteral("当前文件%1已存在，是否覆盖？").arg(path));
}

void FileExist::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus starts on the default answer, so that Enter means "是" and never "全是".
  m_btnYes->setFocus(Qt::OtherFocusReason);
}

void FileExist::Choose(OverwriteAnswer answer) {
  // The answer is stored before accept, so it is already set when exec returns.
  m_nAnswer = answer;
  accept();
}

}  // namespace tvx::ui
