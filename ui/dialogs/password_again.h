// PasswordAgain: the modal prompt (template 131) that asks for the encryption password a second
// time before a job starts, so that one typo cannot lock the user out of the new container.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace tvx::ui {

class PasswordAgain : public QDialog {
  Q_OBJECT

 public:
  explicit PasswordAgain(QWidget* parent = nullptr);

  // The password typed, as typed.
  QString Password() const;

 private:
  QLineEdit* m_editPassword = nullptr;  // 1006
};

}  // namespace tvx::ui
