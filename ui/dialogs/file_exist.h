// FileExist: the modal question (template 132) what to do with an output file that exists
// already. Four answers; closing it without one (Escape, the title bar) leaves the answer at 2,
// and Enter chooses "是". User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

#include "engine/output/overwrite.h"

class QLabel;
class QPushButton;

namespace tvx::ui {

class FileExist : public QDialog {
  Q_OBJECT

 public:
  // The buttons answer "全是" kYesToAll, "是" kYes, "否" kNo and "全否" kNoToAll.

  explicit FileExist(QWidget* parent = nullptr);

  // Sets the full path of the existing file and puts it into the question.
  void SetFile(const QString& path);
  const QString& File() const { return m_strFile; }

  // The user's answer; kYes until a button is chosen.
  OverwriteAnswer AnswerValue() const { return m_nAnswer; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Choose(OverwriteAnswer answer);

  QLabel* m_lblQuestion = nullptr;     // 1008
  QPushButton* m_btnYesAll = nullptr;  // 1003
  QPushButton* m_btnYes = nullptr;     // 1005, the default button
  QPushButton* m_btnNo = nullptr;      // 1009
  QPushButton* m_btnNoAll = nullptr;   // 1010
  QString m_strFile;
  OverwriteAnswer m_nAnswer = OverwriteAnswer::kYes;
};

}  // namespace tvx::ui
