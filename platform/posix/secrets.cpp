#include "platform/secrets.h"

#include <string.h>

namespace tvx::platform {

void WipeMemory(void* data, std::size_t size) {
  if (data && size > 0) ::explicit_bzero(data, size);
}

void WipeString(std::string& text) {
  // The bytes past the size may hold an earlier, longer content.
  WipeMemory(text.data(), text.capacity());
  text.clear();
}

}  // namespace tvx::platform
