// List, decrypt, test, delete and stream for a sealed container that its handle has opened and
// unlocked (SealedReader). Each runs over the one open file and the directory read from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/listed_entry.h"
#include "engine/operation_context.h"
#include "engine/output/plan.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "engine/sealed/reader.h"
#include "engine/selection.h"

namespace tvx {

// Stores in *listed the entry as a listing shows it: its path in narrow text (a path that is not
// one to create is still shown, with no place to restore to). kBadName, naming the container,
// should the path have no narrow form (the reader takes only UTF-8 paths, which all have one).
Result ListSealedEntry(const SealedEntry& entry, const std::string& containerPath, ListedEntry* listed);

// Adds to *plan the files a decryption of `selection` writes below `folder`: each file at its own
// path (folders are made, never in the way); entries whose path is not one to create have no
// place. kBadName as ListSealedEntry.
Result PlanSealedOutputs(const std::vector<SealedEntry>& directory, const Selection& selection,
                         const std::string& containerPath, const std::string& folder, OutputPlan* plan);

// Restores the chosen entries, each at its path below `outputFolder` (folders created as needed,
// never through a symbolic link). Each file is written under a temporary name, and the files take
// their names only after every chosen entry's data has been authenticated: a damaged container
// leaves nothing under a real name. An entry whose path is not one to create (kBadName) or cannot
// be written is noted and its data still checked. Results as Container::Decrypt.
Result DecryptSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                     const std::string& outputFolder, const Selection& selection, DecryptReport* report);

// Authenticates every byte of the chosen entries. Results as Container::Test.
Result TestSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                  const Selection& selection, TestReport* report);

// Writes the container anew at `target` (locked by the caller): a new header, and every kept
// entry's bytes copied unchanged. Results as Container::Delete.
Result DeleteSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                    const std::string& target, const Selection& removed, DeletedCounts* counts);

// Writes `length` bytes from `offset` of entry `index`'s content (cut at its end) to `sink` as its
// chunks authenticate. With `directory` (read and checked whole) the entry is taken from it;
// without (a pipe, read once) the walk sends the entry as it comes and checks the directory that
// must list it after. Results as Container::StreamEntry.
Result StreamSealedEntry(const OperationContext& context, SealedReader& reader,
                         const std::vector<SealedEntry>* directory, std::int32_t index,
                         std::uint64_t offset, std::uint64_t length, platform::File& sink, const std::string& sinkName,
                         StreamedEntry* streamed);

}  // namespace tvx
