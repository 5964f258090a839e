// tvx decrypt --stdout: one file's content to standard output, as `unzip -p` does. The container
// is read from its start to that file only, so it may come from a pipe ("-").
#include "cli/cancel_on_signal.h"
#include "cli/container_access.h"
#include "cli/decrypt_request.h"
#include "cli/exit_status.h"
#include "cli/result_text.h"
#include "cli/text.h"
#include "platform/unnamed_file.h"

namespace tvx::cli {

int DecryptToStandardOutput(const Arguments& arguments, Console& given) {
  ContainerConsole input(given, arguments, platform::StandardInputFileSystem::Mode::kForwardOnly);
  Console& console = input.get();
  int status = kExitFailure;
  auto container = OpenCommandContainer(console, arguments, OpenRequest{}, &status);
  if (!container) return status;
  const ContainerName& name = container->name;
  if (!container->handle->traits().listable) {
    PrintError(console, LegacyFormatMessage(name, "written to standard output") + "; decrypt it into a folder");
    return kExitFailure;
  }
  auto sink = OutputAsFile(console);
  if (!sink) return kExitFailure;
  const std::int32_t index = arguments.indices.front();
  StreamedEntry entry;
  Result result = container->Unlock();
  if (result.ok()) {
    CancelOnSignal cancelOnSignal;
    // A zipped entry read from a pipe is unpacked from a copy of its encrypted bytes.
    result = container->handle->StreamEntry(index, {*sink, "standard output", platform::TemporaryFolder()}, &entry);
  }
  if (result.ok() && !sink->Close()) result = Result::Failure(ResultKind::kCannotWrite, "standard output", sink->LastError());
  switch (result.kind()) {
    case ResultKind::kOk:
      PrintSummary(console, arguments.quiet,
                "wrote " + Quoted(entry.name.utf8()) + " (" + std::to_string(entry.size) + " bytes) to standard output");
      return kExitSuccess;
    case ResultKind::kWrongPassword:
      return WrongPasswordExit(console, name);
    case ResultKind::kNoSuchEntry:
      PrintError(console, Quoted(name.utf8) + " has no file " + std::to_string(index));
      return kExitFailure;
    case ResultKind::kCancelled:
      PrintError(console, "cancelled; standard output has part of the file");
      return CancelledExitStatus();
    case ResultKind::kDamaged:
      PrintError(console, result.path().empty() ? "the compressed data of file " + std::to_string(index) + " is damaged"
                                                : Quoted(name.utf8) + " is damaged or cut off");
      return kExitFailure;
    default:
      PrintError(console, "decryption failed: " + ResultText(result));
      return kExitFailure;
  }
}

}  // namespace tvx::cli
