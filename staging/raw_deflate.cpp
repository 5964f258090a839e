/*
 * Wraps one zlib inflate stream, opened with raw window bits, and a fixed 64 KiB output block in a
 * heap State, behind two ways of driving it. Write pushes input and hands each filled slice of the
 * block to a sink. Inflate lets the caller pull into its own buffer. Both check the ready flag set
 * by inflateInit2 and the ended flag set at the stream's end. Reset is what clears ended for the
 * next stream.
 */
#include "staging/raw_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>

#include "platform/secrets.h"
#include "staging/wiped_zlib.h"

namespace tvx::staging {
namespace {

constexpr int kRawWindowBits = -15;  // negative: no zlib header or trailer
constexpr std::size_t kOutputBlock = 64 * 1024;

}  // namespace

struct RawInflater::State {
  z_stream stream{};
  bool ready = false;
  bool ended = false;
  std::uint8_t out[kOutputBlock];
};

RawInflater::RawInflater() : state_(std::make_unique<State>()) {
  // Set up before inflateInit2, so zlib's first allocation already goes through it.
  UseWipedMemory(state_->stream);
  state_->ready = inflateInit2(&state_->stream, kRawWindowBits) == Z_OK;
}

RawInflater::~RawInflater() {
  if (state_->ready) inflateEnd(&state_->stream);
  tvx::platform::WipeMemory(state_->out, sizeof state_->out);  // the last plaintext given out
}

RawInflater::Status RawInflater::Write(const std::uint8_t* data, std::size_t size, const ByteSink& sink) {
  if (!state_->ready) return Status::kBad;
  // A finished stream accepts only empty input, which reports kEnd again; any further byte is
  // kBad.
  if (state_->ended) return size == 0 ? Status::kEnd : Status::kBad;
  z_stream& z = state_->stream;
  while (size > 0) {
    // avail_in is a uInt, so larger input is fed in pieces of at most UINT_MAX bytes; 5 GiB goes
    // in as about 4 GiB, then the rest.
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
        // The end must fall on the very last input byte; leftover bytes in this slice, or a later
        // slice still to come, mean trailing data.
        return z.avail_in == 0 && slice == size ? Status::kEnd : Status::kBad;
      }
      // No progress with input still waiting would otherwise loop forever.
      if (status == Z_BUF_ERROR && produced == 0) return Status::kBad;
    }
    data += slice;
    size -= slice;
  }
  // Output may still be pending inside zlib when the output block filled exactly.
  for (;;) {
    // Keeps inflating with no input until a call yields nothing, since a full block may have left
    // output inside zlib.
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

RawInflater::Status RawInflater::Inflate(std::span<const std::uint8_t>* in, std::span<std::uint8_t> out,
                                         std::size_t* produced) {
  *produced = 0;
  if (!state_->ready) return Status::kBad;
  if (state_->ended) return Status::kEnd;
  z_stream& z = state_->stream;
  z.next_in = const_cast<Bytef*>(in->data());
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(in->size(), UINT_MAX));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT_MAX));
  // Saved to work out the bytes produced and consumed after the call.
  const uInt room = z.avail_out;
  const uInt given = z.avail_in;
  const int status = inflate(&z, Z_NO_FLUSH);
  *produced = room - z.avail_out;
  *in = in->subspan(given - z.avail_in);
  if (status == Z_STREAM_END) {
    state_->ended = true;
    return Status::kEnd;
  }
  // Z_BUF_ERROR: no progress was possible, which wants more input or more room.
  return status == Z_OK || status == Z_BUF_ERROR ? Status::kMore : Status::kBad;
}

bool RawInflater::Reset() {
  state_->ended = false;
  // A failed earlier initialization is retried; otherwise inflateReset reuses the stream's
  // allocations.
  if (!state_->ready) return state_->ready = inflateInit2(&state_->stream, kRawWindowBits) == Z_OK;
  return inflateReset(&state_->stream) == Z_OK;
}

}  // namespace tvx::staging
