// Decodes a whole container of the older 2.x format into a folder, re-creating the folders its
// entry names hold. Runs on a worker thread; it shares only the notification target, the
// overwrite question and g_cancelRequested with the rest of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/notification.h"

namespace tvx {

// What to do with an output file that exists already; the caller's variable is passed by
// reference and changed by the answers that apply to all files.
enum LegacyOverwriteMode : int {
  kOverwriteAsk = 0,   // ask the overwrite question for every existing file
  kOverwriteAll = 1,   // replace every existing file without asking
  kOverwriteNone = 2,  // keep every existing file; its entry is skipped
};

// Answers to the overwrite question; any other value counts as kAnswerYes.
enum OverwriteAnswer : int {
  kAnswerYesToAll = 1,
  kAnswerYes = 2,
  kAnswerNo = 3,
  kAnswerNoToAll = 4,
};

// Called with the narrow path of an existing output file; returns an OverwriteAnswer.
using OverwriteQuestion = std::function<int(const std::string& path)>;

struct LegacyDecodeResult {
  // The end code posted: JN_SUCCEEDED, JN_FAILED, JN_WRONG_PASSWORD or JN_CANCELLED.
  std::int32_t code = JN_FAILED;
  // Output folder + name of every entry that was not written because its file could not be
  // created or written, or because its name is not a relative path below the folder. A success
  // can still leave some; the desktop program shows them after its success message, followed by
  // "解密失败".
  std::vector<std::string> notCreated;
};

// Decodes every entry of the container at `containerPath` into `outputFolder` (narrow paths),
// with the password as narrow text. Posts JN_LEGACY_WRITING with the entry's name (narrow, with
// the platform's separators) after each attempt to create an output file, JN_PROGRESS when the
// percentage changes, and at the end exactly one of: JN_SUCCEEDED; JN_FAILED when the container
// cannot be opened, carries no 2.x marker, or is damaged (short, or holding counts and sizes it
// cannot hold); JN_WRONG_PASSWORD; JN_CANCELLED. Nothing is written before the whole directory
// has been read and checked. `overwriteMode` is a LegacyOverwriteMode; with kOverwriteAsk and no
// question, existing files are replaced.
LegacyDecodeResult DecodeLegacyContainer(const std::string& containerPath, const std::string& outputFolder,
                                         const std::string& password, int& overwriteMode,
                                         const OverwriteQuestion& askOverwrite, NotificationTarget* target);

}  // namespace tvx
