// What to do with an output file that exists already, and the answers to the question asked
// about it; shared by the legacy decoder, the command line's question and the desktop
// program's FileExist dialog. Plain enumerations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tvx {

enum class OverwriteMode {
  kAsk,   // ask the overwrite question for every existing file
  kAll,   // replace every existing file without asking
  kNone,  // keep every existing file; its entry is skipped
};

// The numbers are those the FileExist dialog has always given its buttons.
enum class OverwriteAnswer : std::int32_t {
  kYesToAll = 1,  // replace this file and every later one without asking
  kYes = 2,       // replace this file
  kNo = 3,        // leave this file unchanged
  kNoToAll = 4,   // leave this and every later existing file, without asking
};

// Called with the narrow path of an existing output file; any answer other than the four named
// ones counts as kYes.
using OverwriteQuestion = std::function<OverwriteAnswer(const std::string& path)>;

}  // namespace tvx
