// What an engine operation ends with: a kind, the file it concerns and the operating system's
// reason, in the spirit of a status value. Front ends switch on the kind and word it themselves;
// the notification codes the dialog reacts to are made from it in the job layer. Must-use: a
// caller checks it, or drops it with a cast and says why. Plain value type; thread-safe to copy.
#pragma once

#include <string>
#include <utility>

#include "platform/file_system.h"

namespace tvx {

enum class ResultKind {
  kOk,
  kCancelled,
  kNotContainer,   // no container marker, or the file is too short to hold one
  kLegacyFormat,    // a 2.x container, for an operation it cannot have (it is only decrypted whole)
  kWrongPassword,
  kDamaged,        // counts, sizes or data that the file cannot hold, or a cut-off entry
  kCannotRead,     // an input (container or source file) cannot be opened or read
  kCannotCreate,   // an output file cannot be created
  kCannotWrite,    // writing, flushing, closing or renaming an output failed
  kSourceChanged,  // a source file became shorter while it was packed
  kTooLarge,       // a size does not fit the container's fields
  kOutputIsInput,  // the output would overwrite a file the operation reads
  kBadName,        // an entry's name is not a file name (empty, "." or "..")
  kNameNotStorable,  // a source's name the container's format cannot hold (sealed: not UTF-8 text,
                     // or holding ":" or a backslash)
  kNoSuchEntry,    // a selection names a position the container does not have
  kInUse,          // another writer (this program elsewhere, or the desktop program) holds the container
  kWriteProtected,  // the container its owner may not write (the owner's write bit or the read-only
                    // attribute is off): it is left as it is, as rm and zip leave such a file
  kUnsupported,    // a sealed container of a later version, or one whose key derivation costs more
                   // than a reader spends
  kDevelopmentLayout,  // a sealed container of the first layout, which only development versions wrote
};

class [[nodiscard]] Result {
 public:
  // Success.
  Result() = default;
  static Result Ok() { return Result(); }
  static Result Failure(ResultKind kind, std::string path = {},
                        platform::Error reason = platform::Error::kOk) {
    Result result;
    result.kind_ = kind;
    result.path_ = std::move(path);
    result.reason_ = reason;
    return result;
  }

  bool ok() const { return kind_ == ResultKind::kOk; }
  ResultKind kind() const { return kind_; }
  // The narrow path of the file concerned; empty when none is known.
  const std::string& path() const { return path_; }
  // The operating system's reason; kOk when the failure is not one of the operating system's.
  platform::Error reason() const { return reason_; }

  bool operator==(const Result&) const = default;

 private:
  ResultKind kind_ = ResultKind::kOk;
  std::string path_;
  platform::Error reason_ = platform::Error::kOk;
};

// The kind's name ("ok", "cancelled", "wrong password", ...), for logs and test output.
const char* ResultKindName(ResultKind kind);

}  // namespace tvx
