// Msg2: the modal message dialog (template 133) through which the program shows every note: an
// information sign, the message on up to two lines (the first 20 characters, then the rest) and
// a "关闭" button. User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

namespace tvx::ui {

class Msg2 : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFirstLineLength = 20;

  explicit Msg2(QWidget* parent = nullptr);

  // Sets the message and splits it over the two lines. Characters are counted as code points,
  // so a character outside the Basic Multilingual Plane is never cut in half.
  void SetMessage(const QString& message);
  const QString& Message() const { return m_strMessage; }

 private:
  QLabel* m_lblLine1 = nullptr;  // 1008
  QLabel* m_lblLine2 = nullptr;  // 1014: the rest, shortened in the middle when it is too long
  QString m_strMessage;
};

}  // namespace tvx::ui
