// Decodes a whole container of the legacy 2.x format into a folder, re-creating the folders its
// entry names hold. Runs on a worker thread; it shares only its context and the overwrite
// question with the rest of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/operation_context.h"
#include "engine/output/overwrite.h"
#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// Decodes every entry of the container at `containerPath` into `outputFolder` (narrow paths),
// with the password as narrow text. Reports WritingLegacyItem with the entry's name (narrow, with
// the platform's separators) and its path after each attempt to create an output file, and the
// percentage; the caller reports the end. Returns ok, kCannotRead (the container cannot
// be opened or read), kNotContainer (no 2.x marker), kDamaged (short, or holding counts and sizes
// it cannot hold), kWrongPassword or kCancelled. Nothing is written before the whole directory
// has been read and checked. When the data is cut off, every entry before the cut is still
// restored, the later ones are listed in *notCreated and the result is kDamaged. `overwriteMode` is changed by the answers that apply to all files;
// with kAsk and no question, existing files are replaced.
//
// *notCreated (may be null) receives output folder + name of every entry that was not written
// because its file could not be created or written, or because its name is not a relative path
// below the folder. A success can still leave some; the desktop program shows them after its
// success message, followed by "解密失败".
Result DecodeLegacyContainer(const OperationContext& context, const std::string& containerPath,
                             const std::string& outputFolder, const std::string& password,
                             OverwriteMode& overwriteMode, const OverwriteQuestion& askOverwrite,
                             std::vector<std::string>* notCreated);

// The paths DecodeLegacyContainer would write into `outputFolder` (names that stay below it), in
// container order, appended to *paths; nothing is written. Returns what DecodeLegacyContainer
// would return before it writes: ok, kCannotRead, kNotContainer, kDamaged or kWrongPassword.
Result ListLegacyOutputs(const OperationContext& context, const std::string& containerPath,
                         const std::string& outputFolder, const std::string& password,
                         std::vector<std::string>* paths);

// The same two over a container already open (`file`, named `containerPath`), read from its start
// whatever its position. The decoder also counts in *written (may be null) the files it wrote.
Result DecodeLegacyContainer(const OperationContext& context, platform::File& file, const std::string& containerPath,
                             const std::string& outputFolder, const std::string& password,
                             OverwriteMode& overwriteMode, const OverwriteQuestion& askOverwrite,
                             std::vector<std::string>* notCreated, std::int32_t* written);
Result ListLegacyOutputs(platform::File& file, const std::string& containerPath, const std::string& outputFolder,
                         const std::string& password, std::vector<std::string>* paths);

}  // namespace tvx
