// The sealed format's side of the Container handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/container.h"

namespace tvx {

// Takes over `file` (`size` bytes, or platform::kUnknownSize for a pipe; its first `headCount`
// bytes read into `head`) when they begin with the sealed marker; `lock` (may be null) is held
// for the handle's life. Returns nullptr, leaving `file` as it was, when the marker is not the
// sealed format's; otherwise stores in *attached how reading the prelude went (ok, or kCannotRead,
// kUnsupported, kDamaged), which Unlock then returns.
std::unique_ptr<Container> AttachSealedContainer(const OperationContext& context, std::unique_ptr<platform::File>& file,
                                                 std::int64_t size, const std::uint8_t* head, std::size_t headCount,
                                                 std::string path, std::unique_ptr<platform::FileLock>& lock,
                                                 Result* attached);

}  // namespace tvx
