// Reading a sealed container: the prelude and its cost ceiling, the password check, the header's
// list of entries, each entry's record in turn, and the authenticated opening of its data. One
// object per open container, used by one thread.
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
#include "engine/sealed/format.h"
#include "platform/file_system.h"

namespace tvx {

struct SealedEntry {
  std::int32_t index = 0;
  SealedRecord record;
  std::int64_t offset = 0;        // of the entry's first byte
  std::int64_t streamOffset = 0;  // of its data stream
  std::uint64_t streamLength = 0;
  std::int64_t end() const { return streamOffset + static_cast<std::int64_t>(streamLength); }
};

// Receives an entry's plaintext as it is opened; a failure stops the stream and is returned.
using PlainSink = std::function<Result(const std::uint8_t* data, std::size_t size)>;

class SealedReader {
 public:
  // Opens the container at `path`: ok, or kCannotRead, kNotContainer (no sealed marker),
  // kUnsupported (a later version or a cost above the ceiling, refused before any key work),
  // kWrongPassword (the key check differs), kDamaged (a header that does not authenticate or does
  // not fit the file); failures name `path`. The file is left at the first entry.
  Result Open(platform::FileSystem& fs, const std::string& path, const Password& password,
              std::size_t bufferSize = platform::kDefaultFileBuffer);
  // Open in its two steps, over a file already open. Attach takes over `file` (`size` bytes, or
  // platform::kUnknownSize for a pipe), whose first `headCount` bytes were read into `head`, and
  // reads the rest of the prelude: ok, or kCannotRead, kNotContainer, kUnsupported, kDamaged, as
  // Open. Unlock derives the keys (the one Argon2id run) and reads the header: ok, or
  // kWrongPassword, kDamaged, kCannotRead (the memory cannot be had), as Open.
  Result Attach(std::unique_ptr<platform::File> file, const std::string& path, std::int64_t size,
                const std::uint8_t* head, std::size_t headCount);
  Result Unlock(const Password& password);

  const std::string& path() const { return path_; }
  const SealedHeader& header() const { return header_; }
  const SealedPrelude& preludeFields() const { return fields_; }
  const SealedKeys& keys() const { return *keys_; }
  std::int32_t count() const { return static_cast<std::int32_t>(header_.entries.size()); }
  std::int64_t size() const { return size_; }
  std::int64_t firstEntryOffset() const { return firstEntry_; }
  platform::File& file() { return *file_; }

  // Reads the record at `offset` as entry `index`; kDamaged when it is cut off or does not
  // authenticate as that entry, or its stream does not fit the file.
  Result ReadRecord(std::int32_t index, std::int64_t offset, SealedEntry* entry);
  // Every record in order, checking that the last entry ends the file (for a pipe, by reading
  // past it); no data is read.
  Result ReadDirectory(std::vector<SealedEntry>* entries);
  // Opens the entry's stream, handing its plaintext (expanded when compressed) to `sink`. Returns
  // ok only when every chunk authenticated and the entry's size came out; kDamaged (naming the
  // container) otherwise, kCancelled, kCannotRead, or the sink's failure.
  Result ReadStream(const SealedEntry& entry, const PlainSink& sink, const CancelToken& cancel,
                    ProgressCounter* progress);
  // Copies the entry's bytes as they are (its record and its stream) to `out`, authenticating
  // every chunk of the stream on the way. Returns ok when all of them did; kDamaged (naming the
  // container), kCancelled, kCannotRead, or kCannotWrite naming `outName`. Some bytes may have
  // been written on a failure.
  Result CopyEntry(const SealedEntry& entry, platform::File& out, const std::string& outName,
                   const CancelToken& cancel, ProgressCounter* progress);

 private:
  // Receives each chunk as it authenticates: its sealed bytes and its plaintext.
  using ChunkSink = std::function<Result(const std::uint8_t* sealed, std::size_t size,
                                         const std::vector<std::uint8_t>& plain)>;
  // Reads the entry's stream chunk by chunk from its start, handing each to `sink` once it has
  // authenticated; its plaintext buffer is wiped on every way out. ok when every chunk did and the
  // last carried the final tag; kDamaged, kCannotRead, kCancelled, or the sink's failure.
  Result OpenChunks(const SealedEntry& entry, const ChunkSink& sink, const CancelToken& cancel,
                    ProgressCounter* progress);

  std::string path_;
  std::unique_ptr<platform::File> file_;
  std::unique_ptr<SealedKeys> keys_;
  std::uint8_t prelude_[kSealedPreludeSize] = {};
  SealedPrelude fields_;
  SealedHeader header_;
  std::int64_t size_ = 0;
  std::int64_t firstEntry_ = 0;
};

}  // namespace tvx
