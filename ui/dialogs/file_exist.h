// FileExist: the modal question (template 132) what to do with an output file that exists
// already. Four answers; closing it without one (Escape, the title bar) leaves the answer at 2,
// and Enter chooses "是". User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tvx::ui {

class FileExist : public QDialog {
  Q_OBJECT

 public:
  enum Answer : int {
    kYesToAll = 1,  // "全是": overwrite this file and every later one without asking
    kYes = 2,       // "是": overwrite this file
    kNo = 3,        // "否": leave this file unchanged
    kNoToAll = 4,   // "全否": leave this and every later existing file, without asking
  };

  explicit FileExist(QWidget* parent = nullptr);

  // Sets the full path of the existing file and puts it into the question.
  void SetFile(const QString& path);
  const QString& File() const { return m_strFile; }

  // The user's answer; 2 until a button is chosen.
  int AnswerValue() const { return m_nAnswer; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Choose(int answer);

  QLabel* m_lblQuestion = nullptr;     // 1008
  QPushButton* m_btnYesAll = nullptr;  // 1003
  QPushButton* m_btnYes = nullptr;     // 1005, the default button
  QPushButton* m_btnNo = nullptr;      // 1009
  QPushButton* m_btnNoAll = nullptr;   // 1010
  QString m_strFile;
  int m_nAnswer = kYes;
};

}  // namespace tvx::ui
