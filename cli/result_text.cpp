/*
 * Turns an engine Result into one English sentence. Its kind picks the phrase, built around the
 * result's path, quoted and made displayable. The operating system's reason, when the result
 * carries one, follows after a colon.
 */
#include "cli/result_text.h"

#include "cli/text.h"

namespace tvx::cli {

std::string ResultText(const Result& result) {
  // Computed once before the switch, even for kinds whose text uses no path.
  const std::string path = Quoted(DisplayText(result.path()));
  std::string text;
  switch (result.kind()) {
    // Success and cancellation return at once, with no path and no reason added.
    case ResultKind::kOk: return "done";
    case ResultKind::kCancelled: return "cancelled";
    case ResultKind::kNotContainer: text = path + " is not a TVXEncode container"; break;
    case ResultKind::kLegacyFormat: text = path + " was made by TVXEncode 2.x"; break;
    case ResultKind::kWrongPassword: text = "wrong password for " + path; break;
    case ResultKind::kDamaged: text = path + " is damaged"; break;
    case ResultKind::kCannotRead: text = "cannot read " + path; break;
    case ResultKind::kCannotCreate: text = "cannot create " + path; break;
    case ResultKind::kCannotWrite: text = "cannot write " + path; break;
    case ResultKind::kSourceChanged: text = path + " changed while it was being encrypted"; break;
    case ResultKind::kTooLarge:
      // An empty path means no file is concerned, so a general sentence replaces a quoted empty
      // name.
      text = result.path().empty() ? std::string("a size does not fit the container's fields")
                                   : path + " is too large for a container";
      break;
    case ResultKind::kOutputIsInput: text = "the output " + path + " is also a file being read"; break;
    case ResultKind::kBadName: text = path + " is not a usable file name"; break;
    case ResultKind::kNameNotStorable:
      text = path + " has a name the sealed format cannot store (names are UTF-8 text without \":\" or \"\\\")";
      break;
    case ResultKind::kNoSuchEntry: text = path + " has no such file"; break;
    // Returns directly, like the write-protected case below, so a reason the result carries is not
    // appended.
    case ResultKind::kInUse: return "the container " + path + " is in use by another program";
    case ResultKind::kWriteProtected:
      return "the container " + path + " is write-protected (its owner may not write it); it is unchanged";
    case ResultKind::kUnsupported:
      text = path + " is a sealed container of a later version, or asks a key derivation cost above what this "
                    "program spends; it was not opened";
      break;
    case ResultKind::kDevelopmentLayout:
      text = path + " is a sealed container in the layout of a development version, which this version does not "
                    "open; it was not opened";
      break;
  }
  // For example, kCannotWrite on "out/a.txt" with a reason gives: cannot write "out/a.txt":
  // followed by that reason's text.
  if (result.reason() != platform::Error::kOk) text += std::string(": ") + platform::ErrorText(result.reason());
  return text;
}

}  // namespace tvx::cli
