#include "staging/raw_deflate.h"

#include <zlib.h>

#include <climits>
#include <cstddef>
#include <cstdlib>

#include "platform/secrets.h"

namespace tvx::staging {
namespace {

constexpr int kRawWindowBits = -15;  // negative: no zlib header or trailer
constexpr std::size_t kOutputBlock = 64 * 1024;

// zlib's own buffers hold plaintext (the window keeps the last 32 KiB of it): each is wiped when
// zlib frees it, its size kept in front of it.
voidpf WipedAlloc(voidpf, uInt items, uInt size) {
  const std::size_t bytes = std::size_t{items} * size;
  auto* block = static_cast<std::max_align_t*>(std::malloc(sizeof(std::max_align_t) + bytes));
  if (!block) return Z_NULL;
  *reinterpret_cast<std::size_t*>(block) = bytes;
  return block + 1;
}

void WipedFree(voidpf, voidpf address) {
  std::max_align_t* block = static_cast<std::max_align_t*>(address) - 1;
  tvx::platform::WipeMemory(address, *reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

void UseWipedMemory(z_stream& z) {
  z.zalloc = WipedAlloc;
  z.zfree = WipedFree;
}

}  // namespace

struct RawDeflater::State {
  z_stream stream{};
  bool ready = false;
  std::uint8_t out[kOutputBlock];
};

RawDeflater::RawDeflater() : state_(std::make_unique<State>()) {
  UseWipedMemory(state_->stream);
  state_->ready = deflateInit2(&state_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8,
                               Z_DEFAULT_STRATEGY) == Z_OK;
}

RawDeflater::~RawDeflater() {
  if (state_->ready) deflateEnd(&state_->stream);
}

bool RawDeflater::Write(const std::uint8_t* data, std::size_t size, bool finish, const ByteSink& sink) {
  if (!state_->ready) return false;
  z_stream& z = state_->stream;
  // zlib counts in unsigned int: large inputs go in slices.
  do {
    const std::size_t slice = size > UINT_MAX ? UINT_MAX : size;
    const bool last = finish && slice == size;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(slice);
    int status = Z_OK;
    do {
      z.next_out = state_->out;
      z.avail_out = sizeof state_->out;
      status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) return false;
      const std::size_t produced = sizeof state_->out - z.avail_out;
      if (produced > 0 && !sink(state_->out, produced)) return false;
    } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    data += slice;
    size -= slice;
  } while (size > 0);
  return true;
}

struct RawInflater::State {
  z_stream stream{};
  bool ready = false;
  bool ended = false;
  std::uint8_t out[kOutputBlock];
};

RawInflater::RawInflater() : state_(std::make_unique<State>()) {
  UseWipedMemory(state_->stream);
  state_->ready = inflateInit2(&state_->stream, kRawWindowBits) == Z_OK;
}

RawInflater::~RawInflater() {
  if (state_->ready) inflateEnd(&state_->stream);
  tvx::platform::WipeMemory(state_->out, sizeof state_->out);  // the last plaintext given out
}

RawInflater::Status RawInflater::Write(const std::uint8_t* data, std::size_t size, const ByteSink& sink) {
  if (!state_->ready) return Status::kBad;
  if (state_->ended) return size == 0 ? Status::kEnd : Status::kBad;
  z_stream& z = state_->stream;
  while (size > 0) {
    const std::size_t slice = size > UINT_MAX ? UINT_MAX : size;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(slice);
    while (z.avail_in > 0) {
      z.next_out = state_->out;
      z.avail_out = sizeof state_->out;
      const int status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return Status::kBad;
      const std::size_t produced = sizeof state_->out - z.avail_out;
      if (produced > 0 && !sink(state_->out, produced)) return Status::kSinkRefused;
      if (status == Z_STREAM_END) {
        state_->ended = true;
        return z.avail_in == 0 && slice == size ? Status::kEnd : Status::kBad;
      }
      if (status == Z_BUF_ERROR && produced == 0) return Status::kBad;
    }
    data += slice;
    size -= slice;
  }
  // Output may still be pending inside zlib when the output block filled exactly.
  for (;;) {
    z.next_in = nullptr;
    z.avail_in = 0;
    z.next_out = state_->out;
    z.avail_out = sizeof state_->out;
    const int status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof state_->out - z.avail_out;
    if (produced > 0 && !sink(state_->out, produced)) return Status::kSinkRefused;
    if (status == Z_STREAM_END) {
      state_->ended = true;
      return Status::kEnd;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) return Status::kBad;
    if (produced == 0) return Status::kMore;
  }
}

}  // namespace tvx::staging
