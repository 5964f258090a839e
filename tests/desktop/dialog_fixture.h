// Drives the real main dialog on the offscreen platform: controls found by their named ids
// (ui/control_ids.h), pickers and questions answered through the prompts seam, notes recorded
// instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>

#include "jobs/job_inputs.h"
#include "jobs/job_procs.h"
#include "res/resource.h"
#include "support/recording_target.h"
#include "support/temp_dir.h"
#include "res/control_ids.h"
#include "ui/controls/zlist_ctrl.h"
#include "ui/tvx_encode_dlg.h"
#include "ui/user_prompts.h"

// Failures show texts as texts, not as UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tvx::ui::testing {

using tvx::testing::PatternBytes;
using tvx::testing::ReadFile;
using tvx::testing::TempDir;
using tvx::testing::WriteFile;

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserPrompts::UseNativeDialogs(false);
    ResetPrompts();
    dlg_ = std::make_unique<CTVXEncodeDlg>();
    dlg_->show();
  }
  void TearDown() override {
    WaitIdle();
    dlg_.reset();
    UserPrompts::Reset();
  }

  template <typename T = QWidget>
  T* Control(int id) const {
    T* control = dlg_->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
  }
  QString Text(int id) const {
    if (auto* label = dlg_->findChild<QLabel*>(QString::number(id))) return label->text();
    if (auto* button = dlg_->findChild<QAbstractButton*>(QString::number(id))) return button->text();
    if (auto* edit = dlg_->findChild<QLineEdit*>(QString::number(id))) return edit->text();
    ADD_FAILURE() << "no text control " << id;
    return {};
  }
  bool Visible(int id) const { return Control(id)->isVisible(); }
  // Start's second password prompt is answered with the password box's text, as by a user who
  // types it twice, unless Retype said otherwise for this click.
  void Click(int id) {
    if (id == kIdStartButton) {
      UserPrompts::SetNextPasswordAgain(retyped_ ? *retyped_ : Control<QLineEdit>(kIdPasswordEdit)->text());
      retyped_.reset();
    }
    QTest::mouseClick(Control(id), Qt::LeftButton);
  }
  // The answer of the next Start's second password prompt (nullopt: cancelled).
  void Retype(std::optional<QString> typed) { retyped_ = std::move(typed); }
  void Type(int id, const QString& text) {
    auto* edit = Control<QLineEdit>(id);
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  ZListCtrl* List() const { return Control<ZListCtrl>(kIdFileList); }
  std::vector<std::int32_t> ItemData() const {
    std::vector<std::int32_t> data;
    for (int row = 0; row < List()->rowCount(); ++row) data.push_back(List()->ItemData(row));
    return data;
  }
  void SelectRows(std::initializer_list<int> rows) {
    List()->clearSelection();
    for (int row : rows) {
      List()->selectionModel()->select(List()->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  // Drops pending answers and records notes and addresses again, as at the start.
  void ResetPrompts() {
    UserPrompts::Reset();
    UserPrompts::SetNoteRecorder([this](const QString& note) { notes_ << note; });
    UserPrompts::SetUrlRecorder([this](const QUrl& url) { urls_ << url; });
  }

  // Files dropped on the dialog at `at`, as a file manager drops them.
  void Drop(const QPoint& at, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg_.get(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg_.get(), &drop);
  }

  // Lets the job run and its notifications arrive until the dialog is idle again.
  void WaitIdle() {
    QElapsedTimer timer;
    timer.start();
    while (dlg_ && !dlg_->IsIdle() && timer.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (dlg_) {
      EXPECT_TRUE(dlg_->IsIdle()) << "the job did not end";
    }
    QCoreApplication::processEvents();
  }

  // Encrypt mode with the given files added (paths are UTF-8).
  void AddFiles(const QStringList& paths) {
    if (!dlg_->IsEncryptMode()) Click(kIdEncryptRadio);
    UserPrompts::SetNextFileNames(paths);
    Click(kIdAddOrSelectButton);
  }

  // Writes a container of `files` (names in the temporary folder) through the dialog.
  std::string MakeContainer(const std::vector<std::string>& files, const std::string& name = "box.code",
                            const QString& password = QStringLiteral("secret")) {
    QStringList paths;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string path = dir_.File(files[i]);
      if (!std::filesystem::exists(path)) WriteFile(path, PatternBytes(3000 + 1000 * i, i + 1));
      paths << Q(path);
    }
    AddFiles(paths);
    UserPrompts::SetNextFileName(Q(dir_.File(name)));
    Click(kIdBrowseButton);
    Type(kIdPasswordEdit, password);
    Click(kIdStartButton);
    WaitIdle();
    EXPECT_EQ(notes_.value(notes_.size() - 1), QStringLiteral("加密成功！"));
    notes_.clear();
    return dir_.File(name);
  }

  // A sealed container of `sources` (paths) at `name`, written by the encrypt job at the cheapest
  // key cost, so that opening it costs little too.
  std::string MakeSealedContainer(const std::vector<std::string>& sources, const Password& password,
                                  const std::string& name = "sealed.code") {
    jobs::EncryptJob job;
    for (const std::string& source : sources) job.sources.push_back({source, 0});
    job.outputPath = dir_.File(name);
    job.password = password;
    job.sealed = true;
    job.cost = {1, 8};
    tvx::testing::RecordingTarget target;
    std::atomic<unsigned char> never{0};
    jobs::EncryptJobProc(job, jobs::JobContext(platform::RealFileSystem(), CancelToken(never), target));
    EXPECT_EQ(target.codes().back(), JN_SUCCEEDED);
    return job.outputPath;
  }

  // Decrypt mode with `container` selected and previewed.
  void Preview(const std::string& container, const QString& password = QStringLiteral("secret")) {
    if (dlg_->IsEncryptMode()) Click(kIdDecryptRadio);
    UserPrompts::SetNextFileName(Q(container));
    Click(kIdAddOrSelectButton);
    Type(kIdPasswordEdit, password);
    Click(kIdRemoveOrPreviewButton);
    WaitIdle();  // the listing runs off the window's thread
  }

  std::optional<std::optional<QString>> retyped_;
  TempDir dir_;
  std::unique_ptr<CTVXEncodeDlg> dlg_;
  QStringList notes_;
  QList<QUrl> urls_;
};

}  // namespace tvx::ui::testing
