// The seam between the dialog's commands and the windows that wait for a person: file pickers,
// the folder browser, the system message box, the notes (Msg2) and the web browser. The program
// uses the real ones. A test sets the next answer before it clicks, records the notes instead of
// showing them, and makes pickers that do open Qt's own, since native ones can hang without a
// desktop. User-interface thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "engine/output/overwrite.h"

class QWidget;

namespace tvx::ui {

class UserPrompts {
 public:
  // Open dialog with multiple selection; empty when cancelled.
  static QStringList OpenFileNames(QWidget* parent, const QString& title, const QString& filter);
  // Open dialog for one file; empty when cancelled.
  static QString OpenFileName(QWidget* parent, const QString& title, const QString& filter);
  // Save dialog that asks before it returns an existing file; empty when cancelled.
  static QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                              const QString& defaultSuffix);
  // Folder browser starting at `startFolder`; empty when cancelled.
  static QString ExistingFolder(QWidget* parent, const QString& title, const QString& startFolder);
  // The system message box captioned "Talvix提示"; returns the button chosen.
  static QMessageBox::StandardButton Ask(QWidget* parent, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton);
  // The second password prompt before an encryption; nullopt when cancelled.
  static std::optional<QString> PasswordAgain(QWidget* parent);
  // The overwrite question (FileExist) about the existing file at `path`.
  static OverwriteAnswer AskOverwrite(QWidget* parent, const QString& path);
  // Shows one note modally in the Msg2 dialog.
  static void Note(const QString& text);
  // Opens a web address in the user's browser; false when no browser could be started.
  [[nodiscard]] static bool OpenUrl(const QUrl& url);

  // For tests. Each answer is used once, by the next call of its kind; an empty name or list
  // answers as a cancelled picker.
  static void SetNextFileNames(const QStringList& paths);
  static void SetNextFileName(const QString& path);  // OpenFileName, SaveFileName, ExistingFolder
  static void SetNextAnswer(QMessageBox::StandardButton answer);
  // The next overwrite questions take these answers, one each, in order; the paths asked about
  // are recorded for OverwriteQuestionsAsked.
  static void SetNextOverwriteAnswers(const std::vector<OverwriteAnswer>& answers);
  static QStringList OverwriteQuestionsAsked();
  // The next PasswordAgain returns `typed` (nullopt: cancelled).
  static void SetNextPasswordAgain(std::optional<QString> typed);
  // The next OpenUrl reports that no browser could be started (after recording the address).
  static void SetNextUrlFails();
  // Notes and opened addresses go to these instead of the screen while set.
  static void SetNoteRecorder(std::function<void(const QString&)> recorder);
  static void SetUrlRecorder(std::function<void(const QUrl&)> recorder);
  // Qt's own pickers instead of the desktop's (the default is the desktop's).
  static void UseNativeDialogs(bool native);
  // Drops every pending answer and recorder.
  static void Reset();
};

}  // namespace tvx::ui
