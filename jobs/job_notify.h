// How long-running work reports to whoever started it: a target that receives a code with a
// number, a code with a text or a code with a report. Posting never blocks and keeps the order.
// The jobs post what happens on the way (JN_ENCRYPTING, JN_PROGRESS, JN_WRITING, JN_LEGACY_WRITING,
// made from their operation's progress events) and then the end codes, made from the
// operation's result. The dialog reacts to all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/reports.h"

namespace tvx {

enum JobNotify : std::int32_t {
  JN_ENCRYPTING = 0,
  JN_PROGRESS = -1,
  JN_SUCCEEDED = -2,
  JN_FAILED = -3,
  JN_CANCELLED = -4,
  JN_WRONG_PASSWORD = -5,
  JN_LEGACY_WRITING = -6,
  JN_NOT_CONTAINER = -13,
  JN_DECRYPTED = -14,
  JN_WRITING = -16,
  JN_DELETED = -17,
  JN_DELETE_FAILED = -18,
  // After a decryption that left files unwritten: the report holds their
  // paths (narrow) in notCreated. Follows the job's end code.
  JN_NOT_CREATED = -19,
  // After a decryption that wrote entries under other names than their own (two of one name, or
  // a name too long for the file system): the report holds them in renamed.
  // Follows the job's end code.
  JN_RENAMED = -20,
  // An entry opened from the list: restored whole (and, sealed, authenticated) into the private
  // folder; the text is the file's path (narrow). JN_OPEN_FAILED carries the reason as its text.
  JN_OPENED = -21,
  JN_OPEN_FAILED = -22,
  // Files added to a container: the number added; JN_ADD_FAILED carries the reason as its text.
  JN_ADDED = -23,
  JN_ADD_FAILED = -24,
};

// Where a decryption's files went other than asked, as the dialog receives it.
struct OutputReport {
  std::vector<DecryptReport::Renamed> renamed;  // written under another name
  std::vector<std::string> notCreated;          // paths (narrow) of the files not written
};

class NotificationTarget {
 public:
  virtual ~NotificationTarget() = default;
  // Delivers `code` with a number. Must not block; may be called from a worker thread.
  virtual void Post(std::int32_t code, std::int64_t value) = 0;
  // Delivers `code` with a text, which the receiver then owns. Must not block.
  virtual void PostText(std::int32_t code, std::string text) = 0;
  // Delivers `code` with a report, which the receiver then owns. Must not block.
  virtual void PostReport(std::int32_t code, OutputReport report) = 0;
};

}  // namespace tvx
