// Reading a sealed container: the prelude and its cost ceiling, the password check, the walk over
// the entries' records up to the directory that lists them, and the authenticated opening of an
// entry's data, whole or in part, on a pool of workers. One object per open container, used by
// one thread (the pool's workers only open chunks for it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cancel_flag.h"
#include "engine/password.h"
#include "engine/progress_counter.h"
#include "engine/result.h"
#include "engine/sealed/chunks.h"
#include "engine/sealed/format.h"
#include "engine/sealed/worker_pool.h"
#include "platform/file_system.h"
#include "platform/standard_input.h"

namespace tvx {

struct SealedEntry {
  std::int32_t index = 0;
  EntryId id{};
  SealedRecord record;
  std::int64_t offset = 0;        // of the entry's frame
  std::int64_t streamOffset = 0;  // of its first chunk
  std::uint64_t streamLength = 0;  // its chunks' bytes
  std::int64_t end() const { return streamOffset + static_cast<std::int64_t>(streamLength); }
};

// Receives an entry's plaintext as it is opened; a failure stops the stream and is returned.
using PlainSink = std::function<Result(const std::uint8_t* data, std::size_t size)>;
// Called for each entry as the walk reads its record, with the file at its first chunk; it may
// read on into the entry's chunks (the walk then goes on from where it left the file).
using EntryVisitor = std::function<Result(const SealedEntry& entry)>;

class SealedReader {
 public:
  // Opens the container at `path`: ok, or kCannotRead, kNotContainer (no sealed marker),
  // kUnsupported (a later version or a cost above the ceiling, refused before any key work),
  // kDevelopmentLayout (the first layout, which only development versions wrote), kWrongPassword
  // (the key check differs), kDamaged (a prelude whose directory does not fit the file); failures
  // name `path`. The file is left at the first entry.
  Result Open(platform::FileSystem& fs, const std::string& path, const Password& password,
              std::size_t bufferSize = platform::kDefaultFileBuffer);
  // Open in its two steps, over a file already open. Attach takes over `file` (`size` bytes, or
  // platform::kUnknownSize for a pipe), whose first `headCount` bytes were read into `head`, and
  // reads the rest of the prelude: ok, or kCannotRead, kNotContainer, kUnsupported,
  // kDevelopmentLayout, kDamaged, as Open. Unlock derives the keys (the one Argon2id run) and
  // checks them: ok, or kWrongPassword, kCannotRead (the memory cannot be had), as Open.
  Result Attach(std::unique_ptr<platform::File> file, const std::string& path, std::int64_t size,
                const std::uint8_t* head, std::size_t headCount);
  Result Unlock(const Password& password);
  // After an add in place: reads on through `file` (the file the add wrote, `size` bytes), whose
  // prelude is now `prelude`; the keys stay, and the directory is to be read again. No I/O, so
  // nothing can fail once the add has named its entries.
  void TakeAppended(std::unique_ptr<platform::File> file, std::int64_t size,
                    const std::uint8_t prelude[kSealedPreludeSize]);

  const std::string& path() const { return path_; }
  const SealedPrelude& preludeFields() const { return fields_; }
  const EntryId& containerId() const { return fields_.containerId; }
  const SealedKeys& keys() const { return *keys_; }
  // The entries the directory lists, once ReadDirectory has succeeded.
  const std::vector<EntryId>& entryIds() const { return ids_; }
  std::int32_t count() const { return static_cast<std::int32_t>(ids_.size()); }
  std::int64_t size() const { return size_; }
  // False for a container read from a pipe.
  bool seekable() const { return size_ != platform::kUnknownSize; }
  std::int64_t firstEntryOffset() const { return static_cast<std::int64_t>(kSealedPreludeSize); }
  // Where the directory frame ends: the container's last byte that means anything.
  std::int64_t directoryEnd() const { return directoryEnd_; }
  platform::File& file() { return *file_; }
  // The workers that open chunks, started on first use.
  WorkerPool& pool();

  // Walks the frames from the first entry to the directory the prelude names, reading each
  // entry's record (no data) and passing over directories that an append superseded, then opens
  // the directory and checks that it lists exactly the entries walked, in that order. Appends
  // them to *entries and calls `visit` (may be empty) for each. Returns ok; kDamaged (a frame cut
  // off or of no known type, a record that does not authenticate as its entry, chunks that do not
  // fit, a directory that does not authenticate or disagrees), kCannotRead, or the visitor's
  // failure.
  Result ReadDirectory(std::vector<SealedEntry>* entries, const EntryVisitor& visit = {});
  // Opens the entry's chunks, handing its plaintext (expanded when compressed) to `sink`: all of
  // it, or the `length` bytes from `offset` (cut at the entry's end). A stored entry's range
  // opens only the chunks that cover it; a compressed one is expanded from its start. Returns ok
  // only when every chunk read authenticated and, for the whole entry, its size came out; kDamaged
  // (naming the container) otherwise, kCancelled, kCannotRead, or the sink's failure.
  Result ReadStream(const SealedEntry& entry, const PlainSink& sink, const CancelToken& cancel,
                    ProgressCounter* progress, std::uint64_t offset = 0, std::uint64_t length = kToTheEnd);
  static constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
  // Writes the entry's whole plaintext to `out`, an empty file, naming `outName` when a write
  // fails: a large stored entry is written at its positions by the workers where both files allow it,
  // anything else goes through ReadStream. Returns as ReadStream, or kCannotWrite; on a failure
  // `out` holds a part, or nothing, and is to be discarded.
  Result WriteEntry(const SealedEntry& entry, platform::File& out, const std::string& outName,
                    const CancelToken& cancel, ProgressCounter* progress);
  // What opens the entry's chunks and where they lie.
  ChunkSpan SpanOf(const SealedEntry& entry) const;
  // Copies the entry's bytes as they are (its frame and its chunks) to `out`, authenticating
  // every chunk on the way. Returns ok when all of them did; kDamaged (naming the
  // container), kCancelled, kCannotRead, or kCannotWrite naming `outName`. Some bytes may have
  // been written on a failure.
  Result CopyEntry(const SealedEntry& entry, platform::File& out, const std::string& outName,
                   const CancelToken& cancel, ProgressCounter* progress);

 private:
  Result ReadEntryFrame(std::int64_t offset, std::int64_t limit, SealedEntry* entry);

  std::string path_;
  std::unique_ptr<platform::File> file_;
  std::unique_ptr<SealedKeys> keys_;
  std::uint8_t prelude_[kSealedPreludeSize] = {};
  SealedPrelude fields_;
  std::vector<EntryId> ids_;
  std::int64_t size_ = 0;
  std::int64_t directoryEnd_ = 0;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace tvx
