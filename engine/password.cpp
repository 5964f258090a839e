// The password's two forms, made once, and the wiping of every copy.
#include "engine/password.h"

#include <utility>

#include "platform/narrow_text.h"
#include "platform/secrets.h"

namespace tvx {

Password::Password(std::string&& narrow) : narrow_(std::move(narrow)) {
  platform::WipeString(narrow);
  std::optional<std::string> utf8 = platform::NarrowToUtf8(narrow_);
  hasUtf8_ = utf8.has_value();
  if (utf8) {
    utf8_ = std::move(*utf8);
    platform::WipeString(*utf8);
  }
}

std::optional<Password> Password::FromUtf8(std::string_view utf8) {
  // GB18030 covers all of Unicode, so this fails only for text that is not UTF-8.
  std::optional<std::string> narrow = platform::Utf8ToNarrow(utf8);
  if (!narrow) return std::nullopt;
  Password password;
  password.narrow_ = std::move(*narrow);
  platform::WipeString(*narrow);
  password.utf8_.assign(utf8);
  return password;
}

Password::Password(Password&& other) noexcept
    : narrow_(std::move(other.narrow_)), utf8_(std::move(other.utf8_)), hasUtf8_(other.hasUtf8_) {
  other.Wipe();
}

Password& Password::operator=(Password&& other) noexcept {
  if (this != &other) {
    Wipe();
    narrow_ = std::move(other.narrow_);
    utf8_ = std::move(other.utf8_);
    hasUtf8_ = other.hasUtf8_;
    other.Wipe();
  }
  return *this;
}

Password& Password::operator=(const Password& other) {
  if (this != &other) {
    Wipe();
    narrow_ = other.narrow_;
    utf8_ = other.utf8_;
    hasUtf8_ = other.hasUtf8_;
  }
  return *this;
}

Password::~Password() { Wipe(); }

void Password::Wipe() {
  platform::WipeString(narrow_);
  platform::WipeString(utf8_);
}

}  // namespace tvx
