// Keeping secrets out of what outlives their use, on Windows.
#include "platform/secrets.h"

#include "windows_api.h"

namespace tvx::platform {

void WipeMemory(void* data, std::size_t size) {
  if (data && size > 0) SecureZeroMemory(data, size);
}

void WipeString(std::string& text) {
  // The bytes past the size may hold an earlier, longer content.
  WipeMemory(text.data(), text.capacity());
  text.clear();
}

}  // namespace tvx::platform
