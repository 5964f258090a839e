// How long-running work reports to whoever started it: a target that receives a code with a
// number or a code with a text. Posting never blocks and keeps the order. Engine operations post
// only what happens on the way (JN_ENCRYPTING, JN_PROGRESS, JN_WRITING, JN_LEGACY_WRITING); the
// worker jobs post the end codes, made from the operation's result. The dialog reacts to all.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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
  // After an older-format container was decoded with files left unwritten: the text holds their
  // paths (narrow), one per line. Follows the job's end code.
  JN_NOT_CREATED = -19,
  // After a decryption that wrote entries under other names than their own (two of one name, or
  // a name too long for the file system): the text holds "stored name\twritten path" lines.
  // Follows the job's end code.
  JN_RENAMED = -20,
};

class NotificationTarget {
 public:
  virtual ~NotificationTarget() = default;
  // Delivers `code` with a number. Must not block; may be called from a worker thread.
  virtual void Post(std::int32_t code, std::int64_t value) = 0;
  // Delivers `code` with a text, which the receiver then owns. Must not block.
  virtual void PostText(std::int32_t code, std::string text) = 0;
};

// Helpers for operations whose target may be absent.
inline void Notify(NotificationTarget* target, std::int32_t code, std::int64_t value) {
  if (target) target->Post(code, value);
}
inline void NotifyText(NotificationTarget* target, std::int32_t code, std::string text) {
  if (target) target->PostText(code, std::move(text));
}

}  // namespace tvx
