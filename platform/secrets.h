// Keeping a password, and the keys made from it, out of what outlives its use: core dumps of the
// process and the memory it frees. Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace tvx::platform {

// Turns core dumps off for the rest of the process (not dumpable, core size limit 0), so that a
// crash or a debugger's dump of a running operation holds no password. Call before a password is
// read.
void KeepSecretsOutOfCoreDumps();

// Overwrites `size` bytes with zeros in a way the compiler may not leave out.
void WipeMemory(void* data, std::size_t size);

// Wipes every byte the string holds (its whole capacity) and empties it.
void WipeString(std::string& text);

// A string that is wiped when it goes out of scope.
class WipedString {
 public:
  explicit WipedString(std::string text) : text_(std::move(text)) {}
  ~WipedString() { WipeString(text_); }
  WipedString(const WipedString&) = delete;
  WipedString& operator=(const WipedString&) = delete;
  const std::string& get() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tvx::platform
