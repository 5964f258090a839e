/*
 * Gives each result kind a short lowercase English label for display.
 */
#include "engine/result.h"

namespace tvx {

const char* ResultKindName(ResultKind kind) {
  switch (kind) {
    case ResultKind::kOk: return "ok";
    case ResultKind::kCancelled: return "cancelled";
    case ResultKind::kNotContainer: return "not a container";
    case ResultKind::kLegacyFormat: return "older format";
    case ResultKind::kWrongPassword: return "wrong password";
    case ResultKind::kDamaged: return "damaged";
    case ResultKind::kCannotRead: return "cannot read";
    case ResultKind::kCannotCreate: return "cannot create";
    case ResultKind::kCannotWrite: return "cannot write";
    case ResultKind::kSourceChanged: return "source changed";
    case ResultKind::kTooLarge: return "too large";
    case ResultKind::kOutputIsInput: return "output is an input";
    case ResultKind::kBadName: return "bad name";
    case ResultKind::kNoSuchEntry: return "no such entry";
    case ResultKind::kInUse: return "in use";
    case ResultKind::kNameNotStorable: return "name not storable";
    case ResultKind::kWriteProtected: return "write-protected";
    case ResultKind::kUnsupported: return "unsupported";
    case ResultKind::kDevelopmentLayout: return "development layout";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; the switch
  // has no default, so a compiler can warn when a kind is left out of it.
  return "unknown";
}

}  // namespace tvx
