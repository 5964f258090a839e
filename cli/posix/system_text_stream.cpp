#include "cli/system_text_stream.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_charset.h"

namespace tvx::cli {
namespace {

// The length of the UTF-8 sequence that `lead` starts, 0 when it starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

struct Converter {
  std::FILE* target;
  std::string pending;  // the start of a character whose rest has not come yet

  // Converts the whole characters of `pending` and keeps what is left of the last one.
  bool Drain(bool atEnd) {
    std::string out;
    std::size_t at = 0;
    while (at < pending.size()) {
      const std::size_t length = SequenceLength(static_cast<unsigned char>(pending[at]));
      if (length != 0 && at + length > pending.size() && !atEnd) break;
      std::optional<std::string> converted;
      if (length != 0 && at + length <= pending.size()) {
        converted = platform::Utf8ToSystem(std::string_view(pending).substr(at, length));
      }
      if (converted) {
        out += *converted;
        at += length;
      } else {
        out += '?';
        at += 1;
      }
    }
    pending.erase(0, at);
    return std::fwrite(out.data(), 1, out.size(), target) == out.size();
  }
};

ssize_t WriteConverted(void* cookie, const char* data, std::size_t size) {
  auto* converter = static_cast<Converter*>(cookie);
  converter->pending.append(data, size);
  if (!converter->Drain(/*atEnd=*/false)) return -1;
  // The target is the terminal's stream: what this one hands over goes on at once.
  return std::fflush(converter->target) == 0 ? static_cast<ssize_t>(size) : -1;
}

int CloseConverted(void* cookie) {
  auto* converter = static_cast<Converter*>(cookie);
  const bool written = converter->Drain(/*atEnd=*/true) && std::fflush(converter->target) == 0;
  delete converter;
  return written ? 0 : -1;
}

}  // namespace

OwnedStream OpenSystemTextStream(std::FILE* target, bool unbuffered) {
  if (platform::CurrentSystemCharset() == platform::SystemCharset::kUtf8) return nullptr;
  auto* converter = new Converter{target, {}};
  cookie_io_functions_t functions{};
  functions.write = WriteConverted;
  functions.close = CloseConverted;
  std::FILE* stream = fopencookie(converter, "w", functions);
  if (!stream) {
    delete converter;
    return nullptr;
  }
  if (unbuffered) std::setvbuf(stream, nullptr, _IONBF, 0);
  return OwnedStream(stream);
}

}  // namespace tvx::cli
