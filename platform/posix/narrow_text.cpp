#include "platform/narrow_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tvx::platform {
namespace {

constexpr const char* kNarrowCharset = "GB18030";

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// One conversion descriptor per direction and thread, opened on first use: opening one costs
// far more than converting a file name, and a text that fails to convert (tried piece by piece
// by its callers) would otherwise pay that cost for every piece.
iconv_t Descriptor(const char* to, const char* from) {
  struct Cached {
    const char* to;
    const char* from;
    std::unique_ptr<IconvHandle> handle;
  };
  thread_local std::vector<Cached> cache;
  for (Cached& c : cache) {
    if (c.to == to && c.from == from) return c.handle->get();
  }
  cache.push_back({to, from, std::make_unique<IconvHandle>(to, from)});
  return cache.back().handle->get();
}

// Converts bytes between two iconv charsets; nullopt on an invalid or incomplete sequence.
std::optional<std::string> Convert(const char* to, const char* from, const char* data, size_t size) {
  iconv_t cd = Descriptor(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A failed conversion may have left the descriptor in the middle of a sequence.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.resize(size * 4 + 16);
  char* in = const_cast<char*>(data);
  size_t in_left = size;
  char* dst = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1)) {
      if (errno != E2BIG) return std::nullopt;
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      out_left = out.size() - used;
    }
  }
  if (iconv(cd, nullptr, nullptr, &dst, &out_left) == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

// Both encodings keep ASCII as it is, and file names are mostly ASCII: they need no conversion
// call, of which a long list of files would make one per name.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string NarrowToUtf8Shown(std::string_view narrow) {
  if (IsAscii(narrow)) return std::string(narrow);
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  iconv_t cd = Descriptor("UTF-8", kNarrowCharset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.resize(narrow.size() * 4 + 16);
  char* in = const_cast<char*>(narrow.data());
  size_t in_left = narrow.size();
  char* dst = out.data();
  size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<size_t>(-1)) break;
    // Each byte gives at most four bytes of output, a replacement three: there is always room.
    if (errno != EILSEQ && errno != EINVAL) break;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::memcpy(dst, kReplacement, 3);
    dst += 3;
    out_left -= 3;
    ++in;
    --in_left;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

std::optional<std::string> NarrowToUtf8(std::string_view narrow) {
  if (IsAscii(narrow)) return std::string(narrow);
  return Convert("UTF-8", kNarrowCharset, narrow.data(), narrow.size());
}

std::optional<std::string> Utf8ToNarrow(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(kNarrowCharset, "UTF-8", utf8.data(), utf8.size());
}

std::optional<std::u16string> NarrowToUtf16(std::string_view narrow) {
  auto bytes = Convert("UTF-16LE", kNarrowCharset, narrow.data(), narrow.size());
  if (!bytes) return std::nullopt;
  std::u16string out(bytes->size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>((*bytes)[2 * i]) |
                                   (static_cast<unsigned char>((*bytes)[2 * i + 1]) << 8));
  }
  return out;
}

std::optional<std::string> Utf16ToNarrow(std::u16string_view utf16) {
  std::string bytes(utf16.size() * 2, '\0');
  for (size_t i = 0; i < utf16.size(); ++i) {
    bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
  }
  return Convert(kNarrowCharset, "UTF-16LE", bytes.data(), bytes.size());
}

}  // namespace tvx::platform
