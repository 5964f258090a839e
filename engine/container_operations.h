// Whole operations in one call, for callers that do one thing with a container: each opens it
// with OpenContainer, runs the handle's operation and closes it. Results as the handle's, with
// the failures of opening first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/container.h"

namespace tvx {

// Lists every entry. A container that is only decrypted whole gives kLegacyFormat.
Result ListContainer(const OperationContext& context, const std::string& containerPath, const Password& password,
                     std::vector<ListedEntry>* entries);

// Restores the entries at `selection` (0-based positions; empty means every entry) into
// `outputFolder`. A container that is only decrypted whole gives kLegacyFormat: the caller decodes
// it through its handle.
Result DecryptContainer(const OperationContext& context, const std::string& containerPath,
                        const std::string& outputFolder, const Password& password,
                        const std::vector<std::int32_t>& selection, DecryptReport* report);

// Tests the entries at `selection` (empty means every entry). *report is emptied first.
Result TestContainer(const OperationContext& context, const std::string& containerPath, const Password& password,
                     const std::vector<std::int32_t>& selection, TestReport* report);

// Removes the entries at `selection`; an empty selection succeeds at once with nothing done and
// *counts untouched. The container is opened for a change: its lock is held from before it is
// read until it is replaced.
Result DeleteEntries(const OperationContext& context, const std::string& containerPath, const Password& password,
                     const std::vector<std::int32_t>& selection, DeletedCounts* counts);

// Appends `sources` after the container's last entry (see Container::Add). The container is
// opened for a change: its lock is held from before it is read until the count is rewritten.
Result AddToContainer(const OperationContext& context, const std::string& containerPath, const Password& password,
                      const std::vector<EncryptSource>& sources, CompressionMode compression, AddedCounts* counts);

// Writes entry `index` to `sink` (see Container::StreamEntry).
Result DecryptEntryTo(const OperationContext& context, const std::string& containerPath, const Password& password,
                      std::int32_t index, platform::File& sink, const std::string& sinkName,
                      const std::string& spoolFolder, StreamedEntry* entry);

}  // namespace tvx
