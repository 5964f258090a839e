// The EntryReader of a compressed entry, whose plaintext can only be expanded forward from its
// start: the last kInflatedKept bytes expanded are kept as a ring, so that reading ahead and
// small steps back cost nothing, and only a read before them starts again. Each format supplies
// its expansion (ForwardPlaintext). Used by one thread at a time, as every EntryReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/entry_reader.h"
#include "engine/result.h"

namespace tvx {

// Plaintext a compressed entry's reader keeps behind its furthest read.
inline constexpr std::size_t kInflatedKept = 4 << 20;

// An entry's plaintext, expanded forward from its first byte.
class ForwardPlaintext {
 public:
  virtual ~ForwardPlaintext() = default;
  // Back to the first byte: ok, or the failure.
  virtual Result Restart() = 0;
  // Expands the next bytes into `out` (never asked for past the entry's size): *got is at least 1
  // on success. The call that gives the entry's last byte checks that the data end there. On a
  // failure (kDamaged, kCannotRead) nothing is given, and only Restart helps.
  virtual Result Next(std::span<std::uint8_t> out, std::size_t* got) = 0;
};

class InflatedEntryReader final : public EntryReader {
 public:
  // Over `source`, whose plaintext is `size` bytes; failures name `path`.
  InflatedEntryReader(std::unique_ptr<ForwardPlaintext> source, std::int64_t size, std::string path);
  ~InflatedEntryReader() override;
  InflatedEntryReader(const InflatedEntryReader&) = delete;
  InflatedEntryReader& operator=(const InflatedEntryReader&) = delete;

  std::int64_t size() const override { return size_; }
  // From what is kept where it can, expanding on for a read ahead of it, from the start again for
  // one before it or after a failure. A failure leaves nothing of the range in `out`.
  Result ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) override;

 private:
  std::int64_t KeptFrom() const;

  std::unique_ptr<ForwardPlaintext> source_;
  std::int64_t size_;
  std::string path_;
  std::unique_ptr<std::uint8_t[]> kept_;  // the last kInflatedKept bytes expanded, as a ring
  std::int64_t inflated_ = 0;             // how far the entry has been expanded
  bool restart_ = true;                   // not started yet, or a read failed
};

}  // namespace tvx
