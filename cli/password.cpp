#include "cli/password.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/exit_status.h"
#include "cli/text.h"
#include "platform/input_stream.h"
#include "platform/secrets.h"
#include "platform/system_charset.h"

namespace tvx::cli {
namespace {

// More than any first line of a password file needs.
constexpr std::size_t kMaxPasswordFileRead = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Characters as the desktop program's password box counts them: UTF-16 code units.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) count += c >= 0xF0 ? 2 : 1;
  }
  return count;
}

PasswordResult Failure(int status, std::string error) {
  PasswordResult result;
  result.error = std::move(error);
  result.exitStatus = status;
  return result;
}

PasswordResult Accepted(std::string_view utf8, PasswordUse use, const char* where, std::size_t maxCharacters) {
  std::string error;
  std::optional<Password> password = AcceptPassword(utf8, use, &error, maxCharacters);
  if (!password) return Failure(kExitUsage, std::string("the password ") + where + " " + error);
  PasswordResult result;
  result.password = std::move(password);
  return result;
}

// Reads the first line of standard input into *text, which has room for kMaxPasswordFileRead
// bytes from the start, so that no growth leaves a copy behind. Unbuffered: the stream's own
// buffer would keep the password after the line is read, and nothing past the line is taken.
bool ReadStandardInput(std::string* text) {
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  text->reserve(kMaxPasswordFileRead);
  for (int c; text->size() < kMaxPasswordFileRead && (c = std::fgetc(stdin)) != EOF;) {
    text->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !std::ferror(stdin);
}

PasswordResult FromFile(const std::string& path, PasswordUse use, std::size_t maxCharacters) {
  std::string text;
  if (path == "-") {
    if (!ReadStandardInput(&text)) {
      platform::WipeString(text);
      return Failure(kExitFailure, "cannot read the password from standard input");
    }
  } else {
    // Not through the engine's files, which are regular only: a pipe (--password-file <(...)) is
    // a good place for a password, and reading it waits for its writer as any pipe does.
    std::string why;
    platform::InputStream file = platform::OpenInputStream(path, &why);
    std::size_t n = 0;
    if (file) {
      // Read straight into the text, which is wiped: a stream buffer would be freed unwiped.
      std::setvbuf(file.get(), nullptr, _IONBF, 0);
      text.resize(kMaxPasswordFileRead);
      n = std::fread(text.data(), 1, text.size(), file.get());
    }
    if (!file || std::ferror(file.get())) {
      platform::WipeString(text);
      if (file) why = std::strerror(errno);
      return Failure(kExitFailure, "cannot read the password file " + Quoted(path) + ": " + why);
    }
    text.resize(n);
  }
  std::string line = FirstLine(text);
  platform::WipeString(text);
  PasswordResult result = Accepted(DropByteOrderMark(line), use, "in the password file", maxCharacters);
  platform::WipeString(line);
  return result;
}

}  // namespace

std::string_view DropByteOrderMark(std::string_view text) {
  // Editors on Windows start UTF-8 files with one; it is no part of the password.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::string FirstLine(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

std::optional<Password> AcceptPassword(std::string_view text, PasswordUse use, std::string* error,
                                       std::size_t maxCharacters) {
  std::optional<std::string> converted = platform::SystemToUtf8(text);
  if (!converted) {
    *error = "is not valid GB18030 text, the locale's character set";
    return std::nullopt;
  }
  const platform::WipedString utf8(std::move(*converted));
  const std::string_view password = Trim(utf8.get());
  std::optional<Password> accepted = Password::FromUtf8(password);
  if (!accepted) {
    *error = "is not valid UTF-8 text";
    return std::nullopt;
  }
  if (text.empty()) {
    *error = "is empty";
    return std::nullopt;
  }
  if (password.empty() && use == PasswordUse::kEncrypt) {
    *error = "is only blanks, which would protect nothing";
    return std::nullopt;
  }
  if (Utf16Length(password) > maxCharacters) {
    *error = "is longer than " + std::to_string(maxCharacters) + " characters";
    return std::nullopt;
  }
  return accepted;
}

PasswordResult ObtainPassword(const PasswordSources& sources, bool confirm) {
  const PasswordUse use = confirm ? PasswordUse::kEncrypt : PasswordUse::kOpen;
  const std::size_t most = sources.maxCharacters;
  if (sources.file) return FromFile(*sources.file, use, most);
  if (sources.environment) {
    return Accepted(*sources.environment, use, std::string("in ").append(kPasswordVariable).c_str(), most);
  }
  if (!sources.prompt) {
    return Failure(kExitUsage, std::string("no password given and no terminal to ask on: use --password-file FILE or ") +
                                   kPasswordVariable);
  }
  // The answers as typed are wiped once the password is made of them.
  std::optional<std::string> typed = sources.prompt->Ask("Password: ");
  if (!typed) return Failure(kExitUsage, "no password given");
  const platform::WipedString first(std::move(*typed));
  PasswordResult result = Accepted(first.get(), use, "typed", most);
  if (!result.password || !confirm) return result;
  std::optional<std::string> retyped = sources.prompt->Ask("Password again: ");
  const platform::WipedString second(retyped ? std::move(*retyped) : std::string());
  if (retyped) platform::WipeString(*retyped);  // the condition's result was a copy of its own
  std::string ignored;
  const std::optional<Password> again = retyped ? AcceptPassword(second.get(), use, &ignored, most) : std::nullopt;
  if (!again || *again->utf8() != *result.password->utf8()) {
    return Failure(kExitUsage, "the two passwords typed differ");
  }
  return result;
}

}  // namespace tvx::cli
