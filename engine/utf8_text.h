// Text for people to read, in UTF-8: the names the engine's listings and reports carry, whatever
// encoding the format stores. A type of its own, so a narrow (GB18030) path cannot pass for it.
#pragma once

#include <string>
#include <utility>

namespace tvx {

class Utf8Text {
 public:
  Utf8Text() = default;
  // `utf8` is valid UTF-8: each format makes it from its own field, once.
  explicit Utf8Text(std::string utf8) : utf8_(std::move(utf8)) {}

  const std::string& utf8() const { return utf8_; }
  bool empty() const { return utf8_.empty(); }

  bool operator==(const Utf8Text&) const = default;

 private:
  std::string utf8_;
};

}  // namespace tvx
