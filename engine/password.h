// A password on its way to a container, in the two forms the formats take: the text as typed
// (UTF-8, which the sealed format hashes) and its narrow GB18030 bytes (which the classic and
// legacy formats lay into their keys). Each form is made once, when the password is, and every
// copy is wiped when it goes. The front end that takes a password in trims it there, once; the
// engine uses it as it is. Value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx {

class Password {
 public:
  Password() = default;
  // Narrow text becomes a password of its own (implicitly, so that fixed passwords read plainly).
  // A string handed over by move is wiped where it was: a moved-from short string keeps its bytes.
  Password(std::string&& narrow);
  Password(const std::string& narrow) : Password(std::string(narrow)) {}
  Password(const char* narrow) : Password(std::string(narrow)) {}
  // The password as typed, in UTF-8; nullopt when the text is not valid UTF-8.
  static std::optional<Password> FromUtf8(std::string_view utf8);

  Password(Password&& other) noexcept;
  Password& operator=(Password&& other) noexcept;
  // A copy is a secret of its own, wiped when it goes (a job keeps one).
  Password(const Password& other) = default;
  Password& operator=(const Password& other);
  ~Password();

  // GB18030 bytes, for the classic and legacy key derivations.
  const std::string& narrow() const { return narrow_; }
  // The same password in both forms (a retyped one against the first).
  friend bool operator==(const Password& a, const Password& b) {
    return a.narrow_ == b.narrow_ && a.hasUtf8_ == b.hasUtf8_ && a.utf8_ == b.utf8_;
  }
  // UTF-8 bytes, for the sealed key derivation; null for narrow text that is not valid GB18030,
  // which has no such form and so opens no sealed container.
  const std::string* utf8() const { return hasUtf8_ ? &utf8_ : nullptr; }
  bool empty() const { return narrow_.empty(); }

 private:
  void Wipe();

  std::string narrow_;
  std::string utf8_;
  bool hasUtf8_ = true;
};

}  // namespace tvx
