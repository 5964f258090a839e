// List, decrypt and delete for sealed containers, with the interfaces and results of the
// classic operations, which hand sealed containers on to these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/classic/decrypt.h"
#include "engine/classic/delete.h"
#include "engine/classic/list.h"
#include "engine/operation_context.h"
#include "engine/result.h"

namespace tvx {

// As ListContainer. Reads the header and the records only, and fails with kDamaged when an entry
// is missing, out of its place, from another container, or one too many.
Result ListSealed(const OperationContext& context, const std::string& containerPath, const std::string& password,
                  std::vector<ListedEntry>* entries);

// As DecryptContainer, restoring each entry at its path below `outputFolder` (folders created as
// needed, never through a symbolic link). The structure is checked before anything is written;
// each file is written under a temporary name, and the files take their names only after every
// chosen entry's data has been authenticated: a damaged container leaves nothing under a real
// name. An entry whose path is not one to create (kBadName) or cannot be written is noted and
// its data still checked.
Result DecryptSealed(const OperationContext& context, const std::string& containerPath,
                     const std::string& outputFolder, const std::string& password,
                     const std::vector<std::int32_t>& selection, DecryptReport* report);

// As DeleteEntries, for a container the caller has resolved and locked: a new header, and every
// kept entry's bytes copied unchanged.
Result DeleteSealed(const OperationContext& context, const std::string& target, const std::string& password,
                    const std::vector<std::int32_t>& selection, DeletedCounts* counts);

}  // namespace tvx
