#include "platform/secrets.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace tvx::platform {

void KeepSecretsOutOfCoreDumps() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct rlimit none;
  if (::getrlimit(RLIMIT_CORE, &none) == 0) {
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &none);
  }
}

void WipeMemory(void* data, std::size_t size) {
  if (data && size > 0) ::explicit_bzero(data, size);
}

void WipeString(std::string& text) {
  // The bytes past the size may hold an earlier, longer content.
  WipeMemory(text.data(), text.capacity());
  text.clear();
}

}  // namespace tvx::platform
