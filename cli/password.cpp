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

std::optional<std::string> ReadStandardInput() {
  std::string text;
  char buffer[4096];
  while (text.size() < kMaxPasswordFileRead && std::fgets(buffer, sizeof buffer, stdin)) {
    text += buffer;
    if (!text.empty() && text.back() == '\n') break;
  }
  if (std::ferror(stdin)) return std::nullopt;
  return text;
}

PasswordResult FromFile(const std::string& path, PasswordUse use, std::size_t maxCharacters) {
  std::string text;
  if (path == "-") {
    auto input = ReadStandardInput();
    if (!input) return Failure(kExitFailure, "cannot read the password from standard input");
    text = std::move(*input);
  } else {
    // Not through the engine's files, which are regular only: a pipe (--password-file <(...)) is
    // a good place for a password, and reading it waits for its writer as any pipe does.
    std::string why;
    platform::InputStream file = platform::OpenInputStream(path, &why);
    std::size_t n = 0;
    if (file) {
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
  platform::WipeString(*converted);  // a short text stays in the moved-from string's own buffer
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
  auto first = sources.prompt->Ask("Password: ");
  if (!first) return Failure(kExitUsage, "no password given");
  PasswordResult result = Accepted(*first, use, "typed", most);
  if (!result.password || !confirm) return result;
  auto second = sources.prompt->Ask("Password again: ");
  std::string ignored;
  const std::optional<Password> again = second ? AcceptPassword(*second, use, &ignored, most) : std::nullopt;
  if (!again || *again->utf8() != *result.password->utf8()) {
    return Failure(kExitUsage, "the two passwords typed differ");
  }
  return result;
}

}  // namespace tvx::cli
