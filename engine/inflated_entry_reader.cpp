/*
 * Serves reads at any offset of a compressed entry whose plaintext can only be expanded forward,
 * keeping the newest kInflatedKept expanded bytes in a ring where position p sits at p modulo the
 * ring's size. ReadAt copies what the ring still holds, asks the ForwardPlaintext for more when
 * the range lies ahead, and restarts the source from byte 0 when the range lies before the ring or
 * a call failed. The ring, inflated_ and restart_ carry over from one call to the next.
 */
#include "engine/inflated_entry_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/secrets.h"

namespace tvx {
namespace {

// Expanded per step at least, so that the next reads of one going forward find their bytes kept.
constexpr std::size_t kInflateStep = 256 * 1024;

}  // namespace

InflatedEntryReader::InflatedEntryReader(std::unique_ptr<ForwardPlaintext> source, std::int64_t size, std::string path)
    : source_(std::move(source)), size_(size), path_(std::move(path)) {}

InflatedEntryReader::~InflatedEntryReader() {
  // The ring holds plaintext, so it is wiped before it is freed.
  if (kept_) platform::WipeMemory(kept_.get(), kInflatedKept);
}

// With the 4 MiB ring and 10 MiB expanded, bytes from 6 MiB on are still kept. Before 4 MiB have
// been expanded, everything from 0 is kept.
std::int64_t InflatedEntryReader::KeptFrom() const {
  return std::max<std::int64_t>(0, inflated_ - static_cast<std::int64_t>(kInflatedKept));
}

Result InflatedEntryReader::ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) {
  *got = 0;
  if (offset < 0) return Result::Failure(ResultKind::kCannotRead, path_);
  if (offset >= size_ || out.empty()) return Result::Ok();
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), size_ - offset));
  // Allocated on the first read that needs it. It is left uninitialised because only ring bytes
  // below inflated_ are ever copied out.
  if (!kept_) kept_ = std::make_unique_for_overwrite<std::uint8_t[]>(kInflatedKept);
  if (restart_ || offset < KeptFrom()) {
    inflated_ = 0;
    // This is set before Restart so that a failed Restart is tried again on the next call.
    restart_ = true;
    if (Result restarted = source_->Restart(); !restarted.ok()) return restarted;
    restart_ = false;
  }
  constexpr auto kKept = static_cast<std::int64_t>(kInflatedKept);
  for (std::size_t done = 0; done < want;) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    if (at < inflated_) {
      // Kept: the plaintext of position p lies at p modulo the room kept.
      const auto slot = static_cast<std::size_t>(at % kKept);
      // The copy stops at the bytes wanted, the bytes expanded so far, or the ring's end,
      // whichever comes first. A range that wraps is copied in two passes.
      const std::size_t n = std::min({want - done, static_cast<std::size_t>(inflated_ - at), kInflatedKept - slot});
      std::memcpy(out.data() + done, kept_.get() + slot, n);
      done += n;
      continue;
    }
    const auto slot = static_cast<std::size_t>(inflated_ % kKept);
    // The source expands straight into the ring: up to the ring's end, a step or more, never past
    // the entry's size.
    const std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(std::min(kInflatedKept - slot, std::max(kInflateStep, want - done))), size_ - inflated_));
    std::size_t expanded = 0;
    Result next = source_->Next({kept_.get() + slot, room}, &expanded);
    // Never loop on a source that gives nothing.
    if (next.ok() && expanded == 0) next = Result::Failure(ResultKind::kDamaged, path_);
    if (!next.ok()) {
      restart_ = true;
      // Bytes already copied for this range are wiped, so that a failure gives nothing of it.
      platform::WipeMemory(out.data(), done);
      return next;
    }
    inflated_ += static_cast<std::int64_t>(expanded);
  }
  *got = want;
  return Result::Ok();
}

}  // namespace tvx
