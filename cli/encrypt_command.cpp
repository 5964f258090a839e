// tvx encrypt: every named file is checked before anything is written, then packed into a new
// container under absolute paths, with its last-access time as the entry's time stamp.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "cli/cancel_on_signal.h"
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/counted_text.h"
#include "cli/exit_status.h"
#include "cli/progress_reporter.h"
#include "cli/source_files.h"
#include "cli/result_text.h"
#include "cli/text.h"
#include "engine/classic/encrypt.h"
#include "engine/sealed/encrypt.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tvx::cli {
namespace {

// The output must not be one of the sources (by identity: a link or another spelling of the same
// file counts), and an existing file is replaced only when asked for.
bool CheckOutput(Console& console, const Arguments& arguments, const std::vector<Source>& sources,
                 const ContainerName& output) {
  const std::optional<platform::FileInfo> info = console.fs->Stat(output.narrow);
  for (const Source& source : sources) {
    if (info && source.identity == std::pair{info->device, info->inode}) {
      PrintError(console, "the output " + Quoted(*arguments.output) + " is one of the files to encrypt (" +
                              Quoted(source.utf8) + ")");
      return false;
    }
  }
  if (info) {
    if (info->is_directory) {
      PrintError(console, "the output " + Quoted(*arguments.output) + " is a folder");
      return false;
    }
    if (!arguments.force) {
      PrintError(console, Quoted(*arguments.output) + " already exists; add --force to replace it");
      return false;
    }
  }
  const std::string folder = platform::ContainingFolder(output.narrow);
  if (!folder.empty() && !platform::IsDirectory(*console.fs, folder)) {
    PrintError(console, "cannot create " + Quoted(*arguments.output) + ": its folder does not exist");
    return false;
  }
  return true;
}

// `-o -`: standard output takes the container, unless it is a terminal (a container is no text)
// or one of the files to pack (which would then grow while it is read). Returns the exit status
// of a refusal, or kExitSuccess.
int CheckStandardOutput(Console& console, const std::vector<Source>& sources) {
  const int fd = fileno(RawOutput(console));
  if (isatty(fd)) {
    PrintError(console, "will not write a container to a terminal; redirect standard output or name a file with -o");
    return kExitUsage;
  }
  struct stat out;
  if (fstat(fd, &out) != 0 || !S_ISREG(out.st_mode)) return kExitSuccess;
  const std::pair identity{static_cast<std::uint64_t>(out.st_dev), static_cast<std::uint64_t>(out.st_ino)};
  for (const Source& source : sources) {
    if (source.identity == identity) {
      PrintError(console, "standard output is one of the files to encrypt (" + Quoted(source.utf8) + ")");
      return kExitFailure;
    }
  }
  return kExitSuccess;
}

// The cost --kdf-cost asks for ("PASSES,MIB"), or the default; prints why it is refused.
std::optional<KdfCost> CostFrom(Console& console, const Arguments& arguments) {
  if (!arguments.kdfCost) return DefaultKdfCost();
  unsigned passes = 0;
  unsigned mebibytes = 0;
  char end = 0;
  const KdfCost most = kKdfCeiling;
  if (std::sscanf(arguments.kdfCost->c_str(), "%u,%u%c", &passes, &mebibytes, &end) == 2 && mebibytes <= most.memoryKiB / 1024) {
    const KdfCost cost{passes, mebibytes * 1024};
    if (CostAccepted(cost)) return cost;
  }
  PrintError(console, "--kdf-cost takes PASSES,MIB with 1 to " + std::to_string(most.passes) + " passes and 1 to " +
                          std::to_string(most.memoryKiB / 1024) + " MiB, not '" + *arguments.kdfCost + "'");
  return std::nullopt;
}

// Says what the walk of folders passed over.
void PrintSkipped(Console& console, const SealedEncryptReport& notes) {
  for (const std::string& link : notes.skippedLinks) {
    PrintNote(console, "tvx: note: the symbolic link " + Quoted(DisplayText(link)) + " was not packed");
  }
  for (const std::string& other : notes.skippedOther) {
    PrintNote(console, "tvx: note: " + Quoted(DisplayText(other)) +
                           " was not packed (not a regular file or folder, or its name is not valid text)");
  }
}

// What a run packed: a sealed container counts what its folders held; a classic one holds the
// files named.
std::string PackedCount(const Arguments& arguments, const std::vector<Source>& sources,
                        const SealedEncryptReport& sealed) {
  return arguments.sealed ? FilesAndFolders(static_cast<std::size_t>(sealed.files), static_cast<std::size_t>(sealed.folders))
                          : Files(sources.size());
}

// Encrypts onto standard output; there is no temporary name to fall back on, so a failure says
// that what was written is incomplete.
int EncryptToStandardOutput(const Arguments& arguments, Console& console, const std::vector<Source>& sources,
                            const std::vector<EncryptSource>& request) {
  if (int refused = CheckStandardOutput(console, sources); refused != kExitSuccess) return refused;
  const std::optional<KdfCost> cost = arguments.sealed ? CostFrom(console, arguments) : DefaultKdfCost();
  if (!cost) return kExitUsage;
  int status = kExitSuccess;
  auto password = GetPassword(console, arguments, /*confirm=*/true, &status,
                              arguments.sealed ? kMaxSealedPasswordCharacters : kMaxPasswordCharacters);
  if (!password) return status;
  auto stream = OutputAsFile(console);
  if (!stream) return kExitFailure;
  Result result;
  SealedEncryptReport skipped;
  {
    CancelOnSignal cancelOnSignal;
    const OperationContext context(*console.fs, SignalCancelToken());
    result = arguments.sealed
                 ? EncryptSealedToStream(context, request, *stream, "standard output", *password,
                                         {arguments.compress, *cost}, &skipped)
                 : EncryptFilesToStream(context, request, *stream, "standard output",
                                        arguments.compress ? CompressionMode::kZip : CompressionMode::kStore, *password);
  }
  PrintSkipped(console, skipped);
  if (result.ok() && !stream->Close()) result = Result::Failure(ResultKind::kCannotWrite, "standard output", stream->LastError());
  if (result.kind() == ResultKind::kCancelled) {
    PrintError(console, "cancelled; the container on standard output is incomplete");
    return CancelledExitStatus();
  }
  if (!result.ok()) {
    PrintError(console, "encryption failed: " + ResultText(result) + "; the container on standard output is incomplete");
    return kExitFailure;
  }
  PrintSummary(console, arguments.quiet, "encrypted " + PackedCount(arguments, sources, skipped) + " to standard output");
  return kExitSuccess;
}

}  // namespace

int RunEncrypt(const Arguments& arguments, Console& console) {
  std::vector<EncryptSource> request;
  auto sources = CheckSources(console, arguments.files,
                              arguments.sealed ? FolderSources::kTaken : FolderSources::kRefusedTryingSealed, &request);
  if (!sources) return kExitFailure;
  // The default stays the format every TVXEncode opens; whoever relies on it unasked is told once
  // what it does not protect against. Advice on a choice, not an account of the run: -q silences it.
  if (!arguments.format && !arguments.quiet) {
    PrintNote(console,
              "tvx: note: the classic format (the default) keeps casual eyes out only and stores each file's "
              "absolute path; use --format sealed for anything that must hold against an attacker");
  }
  if (*arguments.output == kStandardStream) return EncryptToStandardOutput(arguments, console, *sources, request);
  ContainerName output;
  output.utf8 = Absolute(CurrentFolder(), *arguments.output);
  auto outputNarrow = NarrowPath(console, output.utf8);
  if (!outputNarrow) return kExitFailure;
  output.narrow = std::move(*outputNarrow);
  if (!CheckOutput(console, arguments, *sources, output)) return kExitFailure;

  const std::optional<KdfCost> cost = arguments.sealed ? CostFrom(console, arguments) : DefaultKdfCost();
  if (!cost) return kExitUsage;
  int status = kExitSuccess;
  auto password = GetPassword(console, arguments, /*confirm=*/true, &status,
                              arguments.sealed ? kMaxSealedPasswordCharacters : kMaxPasswordCharacters);
  if (!password) return status;

  // The names only where a bar shows them.
  std::vector<std::string> names;
  if (console.terminal && !arguments.quiet) {
    for (const EncryptSource& source : request) names.push_back(source.name.utf8());
  }
  ProgressReporter reporter(console.err, console.terminal && !arguments.quiet, names);
  Result result;
  SealedEncryptReport skipped;
  {
    CancelOnSignal cancelOnSignal;
    const OperationContext context(*console.fs, SignalCancelToken(), reporter);
    result = arguments.sealed
                 ? EncryptSealed(context, request, output.narrow, *password, {arguments.compress, *cost}, &skipped)
                 : EncryptFiles(context, request, output.narrow,
                                arguments.compress ? CompressionMode::kZip : CompressionMode::kStore, *password);
  }
  password.reset();
  reporter.Finish();
  PrintSkipped(console, skipped);

  // The engine writes under a temporary name: after a failure there is nothing to clean up, and
  // a container the output replaces is still there.
  if (result.kind() == ResultKind::kCannotCreate) {
    PrintError(console, ResultText(result));
    return kExitFailure;
  }
  if (result.kind() == ResultKind::kCancelled) {
    PrintError(console, "cancelled; no container was written");
    return CancelledExitStatus();
  }
  if (result.kind() == ResultKind::kWriteProtected) {
    PrintError(console, ResultText(result));
    return kExitFailure;
  }
  if (result.kind() == ResultKind::kInUse) {
    PrintError(console, "the container " + Quoted(*arguments.output) +
                            " is in use by another program; it was not replaced");
    return kExitFailure;
  }
  if (!result.ok()) {
    PrintError(console, "encryption failed: " + ResultText(result) + "; no container was written");
    return kExitFailure;
  }
  for (std::size_t i = 0; i < sources->size(); ++i) {
    if (!reporter.Started(i)) {
      PrintError(console, "cannot read " + Quoted((*sources)[i].utf8) + " any more; " + Quoted(output.utf8) +
                              " was written without it");
      return kExitFailure;
    }
  }
  PrintSummary(console, arguments.quiet, "encrypted " + PackedCount(arguments, *sources, skipped) + " into " + Quoted(output.utf8));
  return kExitSuccess;
}

}  // namespace tvx::cli
