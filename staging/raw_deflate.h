// Raw deflate streams (no zlib, gzip or zip frame) expanded piece by piece, for formats that
// carry the compressed bytes inside their own framing (block_deflate.h makes them). One object
// per stream, used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace tvx::staging {

// Receives output bytes; returns false to stop the stream (the caller's own failure).
using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

class RawInflater {
 public:
  enum class Status { kMore, kEnd, kBad, kSinkRefused };

  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Expands `size` compressed bytes into `sink`. kMore: the stream goes on; kEnd: it ended (bytes
  // after its end are kBad); kBad: the bytes are no deflate stream.
  Status Write(const std::uint8_t* data, std::size_t size, const ByteSink& sink);
  // Pulling instead: expands from *in, advanced past what was taken, into `out`, *produced bytes
  // (at most out.size()). kMore: the stream goes on (more input or more room wanted); kEnd: it
  // ended here, and *in holds what lies after its end; kBad: no deflate stream.
  Status Inflate(std::span<const std::uint8_t>* in, std::span<std::uint8_t> out, std::size_t* produced);
  // Ready for a new stream. False when zlib cannot start one.
  bool Reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tvx::staging
