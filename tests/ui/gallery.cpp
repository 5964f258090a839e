// Renders every dialog and control to PNG files, so that a person can look at the texts, the
// alignment and the round buttons (not a test: nothing here can judge a picture).
// Usage: tvx_ui_gallery OUTPUT_FOLDER
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>
#include <cstdio>
#include <utility>

#include "res/resource.h"
#include "res/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/resources.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/trans_check_box.h"
#include "ui/controls/transparent_static.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/dialogs/file_exist.h"
#include "ui/dialogs/msg2.h"

namespace tvx::ui {
namespace {

using namespace tvx::res;

// Writes the pictures into one folder and remembers whether any could not be written.
class Gallery {
 public:
  // Pictures land in m_folder as NAME.png. The folder must already exist, which main ensures with
  // mkpath before it builds the Gallery.
  explicit Gallery(QString folder) : m_folder(std::move(folder)) {}
  // Stays true until any Save fails. main turns false into exit status 1, but every later picture
  // is still attempted.
  bool Ok() const { return m_ok; }

  // Shows the widget and waits until the window system has exposed it, so that grab() captures
  // real painting. It then writes the picture. With scale 4, the 240 x 60 web strip is saved as
  // 960 x 240.
  void Save(QWidget& widget, const QString& name, int scale = 1) {
    QCursor::setPos(-1000, -1000);  // nothing hovers unless a picture says so
    widget.show();
    // If exposure times out, nothing is saved for this name and the failure is recorded. Returning
    // Fail's void result just ends Save here.
    if (!QTest::qWaitForWindowExposed(&widget)) return Fail(name + QStringLiteral(": not shown"));
    QImage image = widget.grab().toImage();
    // FastTransformation copies each pixel into a block without smoothing, so a 1-pixel rim stays
    // sharp when enlarged.
    if (scale > 1) image = image.scaled(image.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation);
    const QString path = m_folder + "/" + name + ".png";
    // A failed write only clears m_ok, so one bad picture does not stop the others.
    if (!image.save(path)) Fail(QStringLiteral("cannot write ") + path);
  }

 private:
  void Fail(const QString& why) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    m_ok = false;
  }

  QString m_folder;
  bool m_ok = true;
};

// The main dialog's background, painted the way the dialog paints it (tiled from the origin).
class Backdrop : public QWidget {
 public:
  // The fixed size makes grab() return exactly this many pixels. Children created with the
  // backdrop as parent inherit DialogFont through Qt's font propagation.
  explicit Backdrop(QSize size) {
    setFixedSize(size);
    setFont(DialogFont());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A pixmap brush tiles from the painter's origin. A backdrop smaller than the picture
    // therefore shows its top-left part, and a larger one repeats it.
    p.fillRect(rect(), QBrush(QPixmap::fromImage(LoadBitmap(kBitmapBackground))));
  }
};

// The third field runs from 5000 to 5000000000; the last value does not fit in 32 bits. The last
// path is far too long for a column, so the pictures show how large values and long paths are
// drawn.
jobs::FileRowList SampleRows() {
  // Narrow text is GB18030; these names are ASCII.
  return {{0, "report.docx", 5000, 1368000000, "/home/user/report.docx"},
          {1, "photo.jpg", 999999, 1368000000, "/home/user/Pictures/photo.jpg"},
          {2, "backup.tar", 5000000000u, 1700000000,
           "/home/user/a/very/long/folder/name/that/does/not/fit/backup.tar"}};
}

// Each dialog is rendered with a short and a long text so their layouts can be compared. Each
// dialog is a local and is destroyed when the function returns.
void PromptDialogs(Gallery& gallery) {
  Msg2 shortNote;
  shortNote.SetMessage(QStringLiteral("加密成功！"));
  gallery.Save(shortNote, "msg2_short");

  Msg2 twoLines;
  twoLines.SetMessage(QStringLiteral("是否要从加密文件中删除选中的3个文件，删除后的文件将不可恢复！"));
  gallery.Save(twoLines, "msg2_two_lines");

  Msg2 longNote;
  longNote.SetMessage(QStringLiteral("文件：/home/user/文档/年度报告/二〇二六/终稿/附件/很长很长很长的文件名"
                                     "很长很长很长的文件名.code不是加密文件，解密失败！"));
  gallery.Save(longNote, "msg2_long");

  FileExist question;
  question.SetFile(QStringLiteral("/home/user/文档/报告.docx"));
  gallery.Save(question, "file_exist");

  FileExist longQuestion;
  // Thirty copies of one character form a single folder name that is wider than the question line.
  longQuestion.SetFile(QStringLiteral("/home/user/文档/") + QString(30, QChar(u'长')) +
                       QStringLiteral("/一个很长很长的文件名.docx"));
  gallery.Save(longQuestion, "file_exist_long");
}

// Makes one strip per skin, four cells wide, holding the looks normal, hover, pressed and
// disabled. Web buttons use 60-pixel cells and eye buttons 30-pixel cells.
void SkinButtonLooks(Gallery& gallery) {
  for (bool web : {true, false}) {
    Backdrop backdrop(QSize(web ? 4 * 60 : 4 * 30, web ? 60 : 30));
    const int step = web ? 60 : 30;
    for (int look = 0; look < 4; ++look) {
      // Each button is a child of the backdrop, so it is deleted with the backdrop at the end of
      // each pass.
      auto* button = new CxSkinButton(&backdrop);
      if (web) {
        button->AssignSkinBitmaps(kBitmapWebNormal, kBitmapWebPressed, kBitmapWebHover, kBitmapWebMask);
      } else {
        button->AssignSkinBitmaps(kBitmapEyeNormal, kBitmapEyePressed, kBitmapEyeHover, kBitmapEyeMask);
      }
      // Centres the button in its cell. For a button 44 pixels wide in cell 1: x = 60 + (60 - 44)
      // / 2 = 68.
      button->move(look * step + (step - button->width()) / 2, (step - button->height()) / 2);
      if (look == 1) {
        // The hover look is forced by sending an enter event directly. The real cursor cannot
        // supply it, because Save parks the cursor off-screen.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(button, &enter);
      }
      // setDown shows the pressed look without a click, so no clicked signal is emitted.
      if (look == 2) button->setDown(true);
      if (look == 3) button->setEnabled(false);
    }
    // normal, hover, pressed, disabled; enlarged so the rim can be judged
    gallery.Save(backdrop, web ? "skin_button_web" : "skin_button_eye", 4);
  }
}

void LabelsAndCheckBoxOverBackground(Gallery& gallery) {
  Backdrop backdrop(QSize(560, 120));
  const struct { int id; const char* text; int y; } labels[] = {
      {kIdOutputLabel, "生成文件：", 4},
      {kIdPasswordLabel, "加密密码：", 16},
      {kIdProgressLabel, "删除进度：", 28},
      {kIdStatusLabel, "正在生成：/home/user/文档/报告.docx", 40},
  };
  for (const auto& l : labels) {
    auto* label = new CTransparentStatic(QString::fromUtf8(l.text), &backdrop);
    // The template entry is copied, so changing c.y leaves kMainTemplate intact. The id must exist
    // there, because the pointer is dereferenced unchecked.
    ControlTemplate c = *FindControl(kMainTemplate, l.id);
    c.y = l.y;
    PlaceControl(label, c);
  }
  auto* check = new CTransCheckBox(QStringLiteral("加密前压缩文件"), &backdrop);
  ControlTemplate c = *FindControl(kMainTemplate, kIdCompressCheckBox);
  // Both check boxes reuse this copy; only y changes between them, 4 for the checked box and 16
  // for the unchecked one.
  c.x = 120;
  c.y = 4;
  PlaceControl(check, c);
  check->setChecked(true);
  auto* unchecked = new CTransCheckBox(QStringLiteral("加密前压缩文件"), &backdrop);
  c.y = 16;
  PlaceControl(unchecked, c);
  gallery.Save(backdrop, "labels_and_check_box", 2);
}

// Renders the list in both views, each time with a fourth row whose name and path are non-ASCII
// narrow bytes. This shows how such text is converted for display.
void FileList(Gallery& gallery) {
  for (bool encrypt : {true, false}) {
    Backdrop backdrop(QSize(560, 420));
    auto* list = new ZListCtrl(&backdrop);
    PlaceControl(list, *FindControl(kMainTemplate, kIdFileList));
    // After PlaceControl has set the size from the template, the list is moved to the backdrop's
    // corner. ControlRect puts it at y 114, which the 420-pixel-high backdrop would cut off.
    list->move(12, 12);
    list->SetEncryptView(encrypt);
    list->SetupColumns();
    jobs::FileRowList rows = SampleRows();
    rows.push_back({3, "\xb1\xa8\xb8\xe6.txt", 1049000, 1368000000,
                    "/home/user/\xce\xc4\xb5\xb5/\xb1\xa8\xb8\xe6.txt"});  // 报告, 文档
    list->AppendRows(rows);
    // Selecting row 1 makes the picture include the selected-row colours.
    list->selectRow(1);
    gallery.Save(backdrop, encrypt ? "file_list_encrypt" : "file_list_decrypt");
  }
}

// The controls together on the background, at their places in the main dialog.
void MainDialogParts(Gallery& gallery) {
  // The backdrop has the dialog's client size. In the loop, skin buttons are only moved to their
  // rectangle's top-left and keep their own size, and the list places itself; these cases
  // `continue`. The check box and statics are collected in `widget` and placed after the switch.
  Backdrop backdrop(DialogClientSize(kMainTemplate));
  for (const ControlTemplate& c : kMainTemplate.controls) {
    QWidget* widget = nullptr;
    switch (c.id) {
      case kIdWebButton: {
        auto* web = new CxSkinButton(&backdrop);
        web->AssignSkinBitmaps(kBitmapWebNormal, kBitmapWebPressed, kBitmapWebHover, kBitmapWebMask);
        web->move(ControlRect(c).topLeft());
        continue;
      }
      case kIdShowPasswordButton: {
        auto* eye = new CxSkinButton(&backdrop);
        eye->AssignSkinBitmaps(kBitmapEyeNormal, kBitmapEyePressed, kBitmapEyeHover, kBitmapEyeMask);
        eye->move(ControlRect(c).topLeft());
        continue;
      }
      case kIdFileList: {
        auto* list = new ZListCtrl(&backdrop);
        PlaceControl(list, c);
        list->SetEncryptView(true);
        list->SetupColumns();
        list->AppendRows(SampleRows());
        continue;
      }
      case kIdCompressCheckBox: {
        auto* check = new CTransCheckBox(QString::fromUtf8(c.text), &backdrop);
        check->setChecked(true);
        widget = check;
        break;
      }
      case kIdSourceLabel: continue;  // hidden in encrypt mode
      default:
        // Only static controls get a widget here. Any other kind leaves `widget` null and is left
        // out of the picture.
        if (c.kind == ControlKind::kStatic) widget = new CTransparentStatic(QString::fromUtf8(c.text), &backdrop);
        break;
    }
    if (widget != nullptr) PlaceControl(widget, c);
  }
  gallery.Save(backdrop, "main_dialog_parts");
}

}  // namespace
}  // namespace tvx::ui

// QApplication is built before argc is checked because it removes Qt's own options, such as
// -platform, from argc and argv. Exit codes are 2 for wrong usage, 1 for any failure and 0
// otherwise.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  // The argument arrives in the system's local encoding, so fromLocal8Bit decodes it.
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  using namespace tvx::ui;
  Gallery gallery(folder);
  PromptDialogs(gallery);
  SkinButtonLooks(gallery);
  LabelsAndCheckBoxOverBackground(gallery);
  FileList(gallery);
  MainDialogParts(gallery);
  return gallery.Ok() ? 0 : 1;
}
