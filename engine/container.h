// One container, opened once: the handle every front end uses to list, decrypt, test, delete and
// stream entries, whatever the container's format. The opening step (OpenContainer) classifies
// the marker, checks the password once and keeps the container's file open (and, for a change,
// its lock held) for the handle's life; only it knows the formats. A handle is used by one thread
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/encrypt_source.h"
#include "engine/entry_reader.h"
#include "engine/listed_entry.h"
#include "engine/operation_context.h"
#include "engine/output/overwrite.h"
#include "engine/output/plan.h"
#include "engine/password.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "engine/selection.h"
#include "platform/file_system.h"

namespace tvx {

// What a container's format lets it do, known from its marker before any password.
struct ContainerTraits {
  // False for a container that is only ever decrypted whole, each file written as it comes (the
  // 2.x format): it cannot be listed, tested, changed, streamed from or decrypted in part, and
  // those operations return kLegacyFormat; it asks DecryptTarget's question about files in the way
  // itself, as it meets them.
  bool listable = true;
  // The longest password, in characters, the format takes.
  std::size_t maxPasswordCharacters = 16;
  // Whether the format keeps folders as trees (encrypt and add then take folders).
  bool holdsFolders = false;
};

// Where a decryption writes and what it does about files in the way.
struct DecryptTarget {
  std::string folder;  // an existing folder, narrow
  Selection selection;  // a container decrypted whole takes every entry
  // For a container that is not listable only; the others replace every file in their plan,
  // which the front ends settle first (Container::PlanOutputs).
  OverwriteMode overwrite = OverwriteMode::kAll;
  OverwriteQuestion ask;  // may be empty: existing files are then replaced
};

// Where StreamEntry writes.
struct StreamTarget {
  platform::File& sink;
  std::string sinkName;     // for failures
  std::string spoolFolder;  // where an entry read out of order from a pipe is kept, encrypted
  // The part of the entry written: `length` bytes (-1: up to the end) from `offset`; a range past
  // the end writes nothing.
  std::int64_t offset = 0;
  std::int64_t length = -1;
};

class Container {
 public:
  virtual ~Container() = default;

  virtual const ContainerTraits& traits() const = 0;
  // The path the failures name (a link's target for a container opened for a change).
  virtual const std::string& path() const = 0;

  // Checks the password: one key derivation, whose keys stay in the handle (wiped when it goes).
  // Returns ok, kWrongPassword, kDamaged (a header that cannot be read), kUnsupported (a sealed
  // container this program does not open), kCannotRead. A container that is not listable keeps
  // the password for its decryption, which checks it. The operations below need a successful
  // Unlock and return kWrongPassword without one.
  virtual Result Unlock(const Password& password) = 0;

  // Appends every entry, in container order, to *entries. Returns ok, or kDamaged, kCannotRead;
  // on a failure *entries may hold the entries read before it.
  virtual Result List(std::vector<ListedEntry>* entries) = 0;
  // The files a decryption of `selection` into `folder` writes, in container order; nothing is
  // written. The same plan the decryption follows.
  virtual Result PlanOutputs(const Selection& selection, const std::string& folder, OutputPlan* plan) = 0;
  // Restores entries into target.folder. An entry that cannot be written is noted in the report
  // and the run goes on (the result stays ok); failures of the container end it. Reports Writing
  // (LegacyWriting for a container decrypted whole) and the percentage; the caller reports the
  // end. Fills *report (may be null); a container decrypted whole fills it for kDamaged too (the
  // files before the damage were restored).
  virtual Result Decrypt(const DecryptTarget& target, DecryptReport* report) = 0;
  // Writes entry `index`'s content to target.sink and flushes it. Returns ok, kNoSuchEntry, kDamaged
  // (an empty path: the entry's compressed data), kCannotCreate, kCannotWrite, kCancelled; the
  // sink may then hold part of the entry.
  virtual Result StreamEntry(std::int32_t index, const StreamTarget& target, StreamedEntry* entry) = 0;
  // A reader of entry `index`'s plaintext at any offset, over this handle's open file (see
  // EntryReader). Returns ok, kNoSuchEntry, kDamaged, kCannotRead, kUnsupported (a container read
  // from a pipe, which cannot seek).
  virtual Result OpenEntry(std::int32_t index, std::unique_ptr<EntryReader>* reader) = 0;
  // Reads the chosen entries through and says whether each is whole; positions the container does
  // not have are passed over. Fills *report. kDamaged is the container's structure.
  virtual Result Test(const Selection& selection, TestReport* report) = 0;
  // Removes the chosen entries by writing the container anew beside it and renaming it into place
  // (choosing none succeeds at once). Needs a handle opened with Access::kChange, whose lock has
  // been held since before the container was read, so that positions mean the entries of the
  // container that is rewritten; otherwise kInUse. Failures: kNoSuchEntry, kDamaged,
  // kCannotCreate, kCannotWrite, kCancelled; the old container is then untouched.
  virtual Result Delete(const Selection& removed, DeletedCounts* counts) = 0;
  // Appends `sources` as new entries after the last one, written as an encryption would write
  // them, without rewriting or copying the entries already there; sources that cannot be opened
  // are left out, as an encryption leaves them out. Reports FileStarted with each source's
  // position in `sources`, and the percentage; the caller reports the end. Needs a handle opened
  // with Access::kChange (otherwise kInUse). Failures: kDamaged (the container's entries cannot be
  // walked to their end), kWriteProtected and kCannotWrite (the container), kCannotRead, kSourceChanged, kTooLarge
  // (a source, or a count the header cannot hold), kOutputIsInput (a source is the container),
  // kCancelled; the container then lists its old entries. A sealed container plans its sources
  // as an encryption does (folders as trees) and fails as one for names it cannot hold;
  // kUnsupported for one read from a pipe, kLegacyFormat for the 2.x format. On success fills
  // *counts (may be null), in entries (a sealed folder counts as one).
  virtual Result Add(const std::vector<EncryptSource>& sources, CompressionMode compression, AddedCounts* counts) = 0;
};

struct OpenOptions {
  enum class Access { kRead, kChange };
  // kChange: the path is resolved (a link's target is what a change rewrites) and locked against
  // other writers before it is opened; the lock counts as one opening of the file.
  Access access = Access::kRead;
  // The read buffer: small for a handle that only lists (every record read after a seek refills
  // the buffer), large for one that reads data.
  std::size_t bufferSize = platform::kDefaultFileBuffer;
};

// A page holds a record and, in a container of small files, the next few.
inline constexpr std::size_t kListingBuffer = 4096;

// The opening step without a password: opens the file at `path` once and classifies its marker.
// Returns ok and stores the handle in *container, or kCannotRead (cannot be opened or measured,
// with the system's reason), kNotContainer (too short, or no marker of any format), kInUse (for
// kChange: another writer holds the lock); failures name the path.
Result ExamineContainer(const OperationContext& context, const std::string& path, const OpenOptions& options,
                        std::unique_ptr<Container>* container);

// The same for a file already open at its start (a stream handed over), named `name` in failures.
Result ExamineContainer(const OperationContext& context, std::unique_ptr<platform::File> file, const std::string& name,
                        std::unique_ptr<Container>* container);

// ExamineContainer, then Unlock with `password`.
Result OpenContainer(const OperationContext& context, const std::string& path, const Password& password,
                     std::unique_ptr<Container>* container, const OpenOptions& options = {});

}  // namespace tvx
