// Msg2: the modal message dialog (template 133) through which the program shows every note: an
// information sign, the message and a "关闭" button. The message wraps at the text box's width;
// the window grows to show all of it, up to the screen, and the text can be selected and copied.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextEdit;

namespace tvx::ui {

class Msg2 : public QDialog {
  Q_OBJECT

 public:
  explicit Msg2(QWidget* parent = nullptr);

  // Sets the whole message and fits the window to it.
  void SetMessage(const QString& message);
  const QString& Message() const { return m_strMessage; }

 private:
  QTextEdit* m_textMessage = nullptr;  // 1008, from the template's first line to its second's end
  QPushButton* m_btnClose = nullptr;   // 1
  QSize m_templateSize;                // the window's size for a short message
  int m_nTextHeight = 0;               // the text box's height for a short message
  QString m_strMessage;
};

}  // namespace tvx::ui
