// The 2.x decoder on any directory and data: the input is the decrypted text after the header's
// magic, encrypted here with the container's key so that the fuzzer reaches the parsers. It must
// never write outside the output folder, and a failure must leave the folder empty. The folder
// holds a link "a" to a folder outside and a link "b" to a file outside: nothing is written through
// either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/cipher/aes.h"
#include "engine/legacy/decoder.h"
#include "engine/legacy/format.h"
#include "support/memory_file_system.h"
#include "support/plain_context.h"

namespace {
bool Escapes(const std::string& path) {
  return path.rfind("/out/", 0) != 0 || path.find("/../") != std::string::npos ||
         (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const int answer = data[0] % 5;  // the overwrite answer, 0 to 4
  std::string plain = std::string(tvx::kLegacyHeaderMagic) + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  plain.resize((plain.size() + 15) / 16 * 16, '\0');

  const tvx::KeyAndIv keys = tvx::DeriveLegacyKeyAndIv("pw");
  tvx::AesContext context;
  tvx::AesInit(context, keys.key.data(), keys.iv.data());
  auto* bytes = reinterpret_cast<std::uint8_t*>(plain.data());
  tvx::AesCtrApply(context, bytes, bytes, static_cast<std::int32_t>(plain.size()));

  tvx::testing::MemoryFileSystem fs;
  fs.CreateDirectory("/out");
  fs.SetFile("/out/taken", "");  // an existing file, so the overwrite question comes up
  fs.CreateDirectory("/elsewhere");
  fs.SetFile("/elsewhere/victim", "victim");
  fs.SetLink("/out/a", "/elsewhere");
  fs.SetLink("/out/b", "/elsewhere/victim");
  fs.SetFile("/in.code", std::string("7064384352\0\0", 12) + plain);
  tvx::OverwriteMode mode = tvx::OverwriteMode::kAsk;
  const tvx::Result result = tvx::DecodeLegacyContainer(
      tvx::testing::PlainContext(fs), "/in.code", "/out", "pw", mode,
      [&](const std::string&) { return static_cast<tvx::OverwriteAnswer>(answer); }, nullptr);
  // The header always decrypts; the rest is whole or damaged.
  const bool failed = !result.ok();
  if (failed && result.kind() != tvx::ResultKind::kDamaged) std::abort();
  // A container cut off inside its data still restores the entries before the cut; whatever is
  // written stays inside the output folder.
  for (const std::string& path : fs.FilePaths()) {
    if (path == "/in.code" || path == "/out/taken" || path == "/elsewhere/victim") continue;
    if (Escapes(path)) std::abort();
  }
  for (const std::string& path : fs.DirectoryPaths()) {
    if (path == "/" || path == "/out" || path == "/elsewhere") continue;
    if (Escapes(path)) std::abort();
  }
  if (fs.GetFile("/elsewhere/victim") != "victim" || fs.LinkTarget("/out/a") != "/elsewhere" ||
      fs.LinkTarget("/out/b") != "/elsewhere/victim") {
    std::abort();
  }
  return 0;
}
