// Reading any container from a pipe gives what reading it from a file gives: the same listing and
// the same content of an entry written to a stream (zipped entries included), never a crash or a
// hang. The pipe is stood in for by a descriptor read forward only.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "container_builder.h"
#include "engine/container_operations.h"
#include "platform/standard_input.h"
#include "platform/unnamed_file.h"
#include "support/memory_file_system.h"
#include "support/plain_context.h"

namespace {

// A descriptor positioned at the start of `bytes`.
int DescriptorOf(const std::string& bytes) {
  const int fd = memfd_create("container", MFD_CLOEXEC);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || lseek(fd, 0, SEEK_SET) != 0) {
    std::abort();
  }
  return fd;
}

std::string Streamed(tvx::platform::FileSystem& fs, const std::string& path, std::int32_t index, tvx::Result* result) {
  tvx::testing::MemoryFileSystem sinks;
  auto sink = sinks.Create("/out", nullptr, 4096);
  tvx::StreamedEntry entry;
  *result = tvx::DecryptEntryTo(tvx::testing::PlainContext(fs), path, tvx::fuzzing::kPassword, index, *sink, "/out",
                                tvx::platform::TemporaryFolder(), &entry);
  sink->Close();
  return sinks.GetFile("/out").value_or("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tvx::platform::StandardInputFileSystem;
  auto built = tvx::fuzzing::BuildContainer(data, size);
  tvx::testing::MemoryFileSystem files;
  files.SetFile("/c.code", built.bytes);

  std::vector<tvx::ListedEntry> fromFile, fromPipe;
  const tvx::Result listedFile = tvx::ListContainer(tvx::testing::PlainContext(files), "/c.code", tvx::fuzzing::kPassword, &fromFile);
  {
    const int fd = DescriptorOf(built.bytes);
    StandardInputFileSystem pipe(files, tvx::platform::kStandardInputPath, fd, StandardInputFileSystem::Mode::kForwardOnly);
    const tvx::Result listedPipe =
        tvx::ListContainer(tvx::testing::PlainContext(pipe), tvx::platform::kStandardInputPath, tvx::fuzzing::kPassword, &fromPipe);
    close(fd);
    // A file's size bounds its count before anything is read; a pipe finds the end when it comes.
    if (listedFile.ok() != listedPipe.ok() && listedFile.kind() != tvx::ResultKind::kDamaged) std::abort();
    if (listedFile.ok() && listedPipe.ok() && fromFile.size() != fromPipe.size()) std::abort();
  }
  for (const std::int32_t index : {0, static_cast<std::int32_t>(built.entries.size()) - 1}) {
    if (index < 0) continue;
    tvx::Result viaFile, viaPipe;
    const std::string fileBytes = Streamed(files, "/c.code", index, &viaFile);
    const int fd = DescriptorOf(built.bytes);
    StandardInputFileSystem pipe(files, tvx::platform::kStandardInputPath, fd, StandardInputFileSystem::Mode::kForwardOnly);
    const std::string pipeBytes = Streamed(pipe, tvx::platform::kStandardInputPath, index, &viaPipe);
    close(fd);
    if (viaFile.ok() && (!viaPipe.ok() || fileBytes != pipeBytes)) std::abort();
  }
  return 0;
}
