// Whether a file an operation touched is the file a result names or one of its temporary files:
// the hidden ".NAME.tvx-part" beside it, or NAME followed by a suffix (".zip", ".part").
#pragma once

#include <string>

#include "platform/path.h"

namespace tvx::testing {

inline bool IsFileOrItsTemporary(const std::string& touched, const std::string& named) {
  if (touched.starts_with(named)) return true;
  std::string name = ".";
  name.append(platform::LastComponent(named)).append(".tvx-part");
  return touched.starts_with(platform::JoinPath(platform::FolderPart(named), name));
}

}  // namespace tvx::testing
