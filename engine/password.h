// A password on its way to a container: narrow text that is wiped from memory when it goes, so
// that neither the copies the front ends hand on nor the moves leave it behind. The front end that
// takes a password in trims it there, once; the engine uses it as it is. Move-only value type.
#pragma once

#include <string>
#include <utility>

#include "platform/secrets.h"

namespace tvx {

class Password {
 public:
  Password() = default;
  // Text becomes a password of its own (implicitly, so that fixed passwords read plainly). A
  // string handed over by move is wiped where it was: a moved-from short string keeps its bytes.
  Password(std::string&& narrow) : text_(std::move(narrow)) { platform::WipeString(narrow); }
  Password(const std::string& narrow) : text_(narrow) {}
  Password(const char* narrow) : text_(narrow) {}
  Password(Password&& other) noexcept : text_(std::move(other.text_)) { platform::WipeString(other.text_); }
  Password& operator=(Password&& other) noexcept {
    if (this != &other) {
      platform::WipeString(text_);
      text_ = std::move(other.text_);
      platform::WipeString(other.text_);
    }
    return *this;
  }
  // A copy is a secret of its own, wiped when it goes (a job keeps one).
  Password(const Password& other) : text_(other.text_) {}
  Password& operator=(const Password& other) {
    if (this != &other) {
      platform::WipeString(text_);
      text_ = other.text_;
    }
    return *this;
  }
  ~Password() { platform::WipeString(text_); }

  const std::string& narrow() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace tvx
