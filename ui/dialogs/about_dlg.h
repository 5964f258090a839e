// CAboutDlg: the about box (template 100): the program's icon, name and version, and a link to
// the product's home page. User-interface thread only.
#pragma once

#include <QDialog>

class QLabel;

namespace tvx::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

 private:
  QLabel* m_link = nullptr;  // 1007
};

}  // namespace tvx::ui
