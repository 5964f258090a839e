/*
 * Implements the aligned transfer buffer and the two loops that carry an entry's data through it.
 * Each loop reads at most one buffer's worth straight into it, applies the caller's cipher in
 * place through ApplyByChunks, then writes the same bytes out. The one cipher is used for the
 * entry's bytes in the order they are read, so calls for one entry must follow the data from its
 * start.
 */
#include "engine/classic/entry_data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/classic/format.h"

namespace tvx {
namespace {

// Page-aligned, so the kernel copies to and from it at its fastest.
constexpr std::size_t kAlignment = 4096;

// Applies the keystream to `length` bytes of `bytes` chunk by chunk (`length` is a whole number
// of blocks), counting each chunk and polling for a cancel after it.
bool ApplyByChunks(const OperationContext& context, AesContext& cipher, std::uint8_t* bytes, std::size_t length,
                   ProgressCounter& progress) {
  // A cancel is seen at most one chunk late, so a full buffer is polled many times rather than
  // once.
  for (std::size_t at = 0; at < length; at += kChunkSize) {
    const std::size_t n = std::min<std::size_t>(length - at, kChunkSize);
    AesCtrApply(cipher, bytes + at, bytes + at, static_cast<std::int32_t>(n));
    progress.Count(static_cast<std::int64_t>(n));
    progress.PostIfChanged();
    if (context.cancel.Take()) return false;
  }
  return true;
}

}  // namespace

TransferBuffer::TransferBuffer()
    : bytes_(static_cast<std::uint8_t*>(::operator new(kSize, std::align_val_t{kAlignment}))) {}

void TransferBuffer::Release::operator()(std::uint8_t* bytes) const {
  ::operator delete(bytes, std::align_val_t{kAlignment});
}

Result EncryptEntryData(const OperationContext& context, TransferBuffer& buffer, AesContext& cipher, DataEnd source,
                        const std::string& changedPath, std::int64_t size, DataEnd out, ProgressCounter& progress) {
  using enum ResultKind;
  std::uint8_t* bytes = buffer.data();
  std::int64_t remaining = size;
  while (remaining > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, TransferBuffer::kSize));
    const std::int64_t got = source.file.ReadBlock(bytes, want);
    if (got < 0) return Result::Failure(kCannotRead, source.path, source.file.LastError());
    // A short read of a measured source means it shrank since it was measured.
    if (got != static_cast<std::int64_t>(want)) return Result::Failure(kSourceChanged, changedPath);
    // Only an entry's last block is partial; the buffer holds whole blocks, so the padding fits.
    const std::size_t padded = PaddedToBlocks(want);
    std::memset(bytes + want, 0, padded - want);
    if (!ApplyByChunks(context, cipher, bytes, padded, progress)) return Result::Failure(kCancelled);
    if (!out.file.WriteBlock(bytes, padded)) return Result::Failure(kCannotWrite, out.path, out.file.LastError());
    // Counts source bytes, not padded ones, so the loop ends exactly at `size`.
    remaining -= static_cast<std::int64_t>(want);
  }
  return Result::Ok();
}

Result DecryptEntryData(const OperationContext& context, TransferBuffer& buffer, AesContext& cipher,
                        DataEnd container, std::int64_t storedSize, std::int64_t dataSize, DataEnd out,
                        ProgressCounter& progress) {
  using enum ResultKind;
  std::uint8_t* bytes = buffer.data();
  std::int64_t stored = storedSize;
  std::int64_t data = dataSize;
  while (stored > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(stored, TransferBuffer::kSize));
    const std::int64_t got = container.file.ReadBlock(bytes, n);
    if (got < 0) return Result::Failure(kCannotRead, container.path, container.file.LastError());
    if (got != static_cast<std::int64_t>(n)) return Result::Failure(kDamaged, container.path);
    if (!ApplyByChunks(context, cipher, bytes, n, progress)) return Result::Failure(kCancelled);
    // Drops the padding: stored 1008, data 1000 keeps 1000; once data reaches 0, later pieces are
    // read and deciphered but nothing of them is written.
    const std::size_t keep = static_cast<std::size_t>(std::min<std::int64_t>(data, static_cast<std::int64_t>(n)));
    if (!out.file.WriteBlock(bytes, keep)) return Result::Failure(kCannotWrite, out.path, out.file.LastError());
    stored -= static_cast<std::int64_t>(n);
    data -= static_cast<std::int64_t>(keep);
  }
  // Flushes here because the caller reports the file as complete once this returns ok.
  if (!out.file.Flush()) return Result::Failure(kCannotWrite, out.path, out.file.LastError());
  return Result::Ok();
}

}  // namespace tvx
