/*
 * Routes every prompt through one function-local Pending record before any window opens: each
 * entry point first takes a queued answer of its kind and only shows the Qt picker, the message
 * box or a custom dialog when none is waiting. The SetNext setters fill those slots and the
 * recorders divert notes and addresses. Reset clears them all but keeps the native-picker choice.
 * All file pickers share RunPicker, which applies that choice, a starting size and FitPicker
 * before running modally.
 */
#include "ui/user_prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <deque>
#include <utility>

#include "ui/dialogs/file_exist.h"
#include "ui/dialogs/msg2.h"
#include "ui/dialogs/password_again.h"
#include "ui/file_picker_fit.h"

namespace tvx::ui {
namespace {

// The answer slots and urlFails serve one call each. The recorders, the overwrite log and native
// last until they are changed. One fileName slot is shared by OpenFileName, SaveFileName and
// ExistingFolder, so whichever of them runs next takes it.
struct Pending {
  std::optional<QStringList> fileNames;
  std::optional<QString> fileName;
  std::optional<QMessageBox::StandardButton> answer;
  // The outer optional says whether an answer is waiting; the inner one is that answer, where
  // nullopt means the prompt was cancelled.
  std::optional<std::optional<QString>> passwordAgain;
  std::deque<OverwriteAnswer> overwriteAnswers;
  QStringList overwriteAsked;
  bool urlFails = false;
  std::function<void(const QString&)> noteRecorder;
  std::function<void(const QUrl&)> urlRecorder;
  bool native = true;
};

Pending& State() {
  static Pending pending;
  return pending;
}

template <typename T>
std::optional<T> Take(std::optional<T>& slot) {
  // Moving alone would leave the slot engaged with a moved-from value, so the reset below is what
  // makes each set answer serve only one call.
  std::optional<T> value = std::move(slot);
  slot.reset();
  return value;
}

QFileDialog::Options PickerOptions() {
  // With native off, DontUseNativeDialog is the only flag here; callers OR in extras such as
  // ShowDirsOnly.
  return State().native ? QFileDialog::Options() : QFileDialog::DontUseNativeDialog;
}

// Qt's own picker opens too narrow for its name, size, type and date columns in Chinese; a native
// one ignores the size.
constexpr QSize kPickerSize(900, 600);

// Runs the picker; its chosen paths, empty when cancelled.
QStringList RunPicker(QFileDialog& dialog, QFileDialog::FileMode mode, QFileDialog::Options extra = {}) {
  dialog.setFileMode(mode);
  dialog.setOptions(PickerOptions() | extra);
  dialog.resize(kPickerSize);
  FitPicker(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  // Qt writes "/" on every system; Windows users read and type "\".
  QStringList chosen = dialog.selectedFiles();
  // For example C:/a/b.txt becomes C:\a\b.txt on Windows and stays as it is elsewhere.
  for (QString& path : chosen) path = QDir::toNativeSeparators(path);
  return chosen;
}

}  // namespace

QStringList UserPrompts::OpenFileNames(QWidget* parent, const QString& title, const QString& filter) {
  if (auto next = Take(State().fileNames)) return *next;
  QFileDialog dialog(parent, title, QString(), filter);
  return RunPicker(dialog, QFileDialog::ExistingFiles);
}

QString UserPrompts::OpenFileName(QWidget* parent, const QString& title, const QString& filter) {
  if (auto next = Take(State().fileName)) return *next;
  QFileDialog dialog(parent, title, QString(), filter);
  // value(0) yields an empty QString for the empty list a cancelled picker returns.
  return RunPicker(dialog, QFileDialog::ExistingFile).value(0);
}

QString UserPrompts::SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& defaultSuffix) {
  if (auto next = Take(State().fileName)) return *next;
  QFileDialog dialog(parent, title, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(defaultSuffix);
  return RunPicker(dialog, QFileDialog::AnyFile).value(0);  // the overwrite question stays on
}

QString UserPrompts::ExistingFolder(QWidget* parent, const QString& title, const QString& startFolder) {
  if (auto next = Take(State().fileName)) return *next;
  QFileDialog dialog(parent, title, startFolder);
  return RunPicker(dialog, QFileDialog::Directory, QFileDialog::ShowDirsOnly).value(0);
}

QMessageBox::StandardButton UserPrompts::Ask(QWidget* parent, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
  if (auto next = Take(State().answer)) return *next;
  return QMessageBox::question(parent, QStringLiteral("Talvix提示"), text, buttons, defaultButton);
}

std::optional<QString> UserPrompts::PasswordAgain(QWidget* parent) {
  if (auto next = Take(State().passwordAgain)) return *next;
  tvx::ui::PasswordAgain dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

OverwriteAnswer UserPrompts::AskOverwrite(QWidget* parent, const QString& path) {
  // The path is logged before the queue is checked, so OverwriteQuestionsAsked also lists
  // questions that reached the real dialog once the queued answers ran out.
  State().overwriteAsked << path;
  if (!State().overwriteAnswers.empty()) {
    const OverwriteAnswer answer = State().overwriteAnswers.front();
    State().overwriteAnswers.pop_front();
    return answer;
  }
  FileExist dialog(parent);
  dialog.SetFile(path);
  // The exec result is not used; the answer is whatever AnswerValue reports after the dialog
  // closes.
  dialog.exec();
  return dialog.AnswerValue();
}

void UserPrompts::Note(const QString& text) {
  if (State().noteRecorder) {
    State().noteRecorder(text);
    return;
  }
  // The active window may be null, in which case the note opens without a parent.
  Msg2 dialog(QApplication::activeWindow());
  dialog.SetMessage(text);
  dialog.exec();
}

bool UserPrompts::OpenUrl(const QUrl& url) {
  // The flag is read and cleared on every call, with or without a recorder, so SetNextUrlFails
  // affects only the next OpenUrl; while a recorder is set no browser is started.
  const bool fails = std::exchange(State().urlFails, false);
  if (State().urlRecorder) {
    State().urlRecorder(url);
    return !fails;
  }
  return !fails && QDesktopServices::openUrl(url);
}

void UserPrompts::SetNextFileNames(const QStringList& paths) { State().fileNames = paths; }
void UserPrompts::SetNextFileName(const QString& path) { State().fileName = path; }
void UserPrompts::SetNextAnswer(QMessageBox::StandardButton answer) { State().answer = answer; }
void UserPrompts::SetNextOverwriteAnswers(const std::vector<OverwriteAnswer>& answers) {
  // assign replaces any answers still queued instead of appending to them.
  State().overwriteAnswers.assign(answers.begin(), answers.end());
}
QStringList UserPrompts::OverwriteQuestionsAsked() { return State().overwriteAsked; }
void UserPrompts::SetNextPasswordAgain(std::optional<QString> typed) { State().passwordAgain = std::move(typed); }
void UserPrompts::SetNextUrlFails() { State().urlFails = true; }
void UserPrompts::SetNoteRecorder(std::function<void(const QString&)> recorder) {
  State().noteRecorder = std::move(recorder);
}
void UserPrompts::SetUrlRecorder(std::function<void(const QUrl&)> recorder) {
  State().urlRecorder = std::move(recorder);
}
void UserPrompts::UseNativeDialogs(bool native) { State().native = native; }
void UserPrompts::Reset() {
  // Pending() would set native back to true, so it is saved first: a test that called
  // UseNativeDialogs(false) keeps Qt's own pickers after every Reset.
  const bool native = State().native;
  State() = Pending();
  State().native = native;
}

}  // namespace tvx::ui
