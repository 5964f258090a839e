// The classic format's side of the Container handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/container.h"

namespace tvx {

// Takes over `file` (`size` bytes, its first `markerCount` bytes read into `marker`) when they
// are a classic marker; `lock` (may be null) is held for the handle's life. Returns nullptr when
// the marker is not the classic format's.
std::unique_ptr<Container> AttachClassicContainer(const OperationContext& context, std::unique_ptr<platform::File> file,
                                                  std::int64_t size, const std::uint8_t* marker,
                                                  std::size_t markerCount, std::string path,
                                                  std::unique_ptr<platform::FileLock> lock);

}  // namespace tvx
