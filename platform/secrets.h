// Keeping a password, and the keys made from it, out of the memory it frees (core dumps are turned
// off for the whole process by ApplyProcessSettings). Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace tvx::platform {

// Overwrites `size` bytes with zeros in a way the compiler may not leave out.
void WipeMemory(void* data, std::size_t size);

// Wipes every byte the string holds (its whole capacity) and empties it.
void WipeString(std::string& text);

// A string that is wiped when it goes out of scope. It takes the text over and wipes what the
// moved-from string kept: a short text stays in that string's own buffer.
class WipedString {
 public:
  explicit WipedString(std::string&& text) : text_(std::move(text)) { WipeString(text); }
  ~WipedString() { WipeString(text_); }
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  const std::string& get() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tvx::platform
