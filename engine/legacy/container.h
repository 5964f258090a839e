// The legacy 2.x format's side of the Container handle: decrypted whole, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/container.h"

namespace tvx {

// Takes over `file`, whose first `markerCount` bytes (`marker`) the opening step found to be the
// 2.x marker; `lock` (may be null) is held for the handle's life.
std::unique_ptr<Container> AttachLegacyContainer(const OperationContext& context, std::unique_ptr<platform::File>& file,
                                                 const std::uint8_t* marker, std::size_t markerCount, std::string path,
                                                 std::unique_ptr<platform::FileLock>& lock);

}  // namespace tvx
