// A FileSystem for tests that counts, by path, how often files are opened for reading, and can
// refuse to open chosen paths (as a file that can be looked at but not read). Everything else
// goes to the wrapped one. Not thread-safe: for operations that open their sources on one thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"

namespace tvx::testing {

class CountedOpensFileSystem final : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  std::set<std::string> refused;          // opened with kPermission
  std::map<std::string, int> opens;       // by path, refused opens too

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    ++opens[path];
    if (refused.count(path)) {
      if (error) *error = platform::Error::kPermission;
      return nullptr;
    }
    return target().OpenForRead(path, error, buffer);
  }
};

}  // namespace tvx::testing
