#include "cli/source_files.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/container_access.h"
#include "cli/text.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/processors.h"

namespace tvx::cli {
namespace {

std::string CannotRead(const std::string& utf8, platform::Error error) {
  return "cannot read " + Quoted(utf8) + ": " + platform::ErrorText(error);
}

#ifndef _WIN32
// A POSIX path that spelling cannot change: each step a name (none empty, "." or ".."), no
// separator at the end. Most paths of a long list are such, already absolute or below a current
// folder that is; they are joined as they are, without the path objects the general case builds.
bool IsNormalSpelling(std::string_view path, bool absolute) {
  if (path.empty() || (path.front() == '/') != absolute || path.back() == '/') return false;
  for (std::size_t at = absolute ? 1 : 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view step = path.substr(at, end - at);
    if (step.empty() || step == "." || step == "..") return false;
    at = end + 1;
  }
  return true;
}
#endif

// From this many files on, the looks are spread over threads: a command line of 20,000 files
// spends most of its check in these calls, one after the other. What they found is kept for at
// most two batches of files, so that it takes little memory however many files there are.
constexpr std::size_t kManyFiles = 256;
constexpr std::size_t kLookedAtOnce = 1024;
// Files a thread looks at between two turns of the lock.
constexpr std::size_t kLookRun = 64;

// What the check needs to know of one named file, found before it decides in order.
struct Looked {
  std::string utf8;                       // absolute
  std::optional<std::string> narrow;      // nullopt: not valid UTF-8
  std::optional<platform::FileInfo> info;
  platform::Error readable = platform::Error::kOk;  // asked where the file is no folder or special file
};

// Looks at `files` (below `current` where relative) for a check that takes them in order: threads
// that live as long as the check look at the batch after the one being judged, and the judging
// thread looks at what no thread has started on rather than wait. Before, a batch was looked at,
// then judged while the threads were gone, and each batch started threads of its own.
class LookAhead {
 public:
  LookAhead(platform::FileSystem& fs, const std::filesystem::path& current, std::span<const std::string> files)
      : fs_(fs), current_(current), files_(files), looked_(std::min(files.size(), 2 * kLookedAtOnce)),
        done_((files.size() + kLookRun - 1) / kLookRun, false) {
    const unsigned threads = files.size() >= kManyFiles && fs.LooksFromManyThreads()
                                 ? std::min(platform::UsableProcessors(), 4u)
                                 : 1;
    for (unsigned t = 1; t < threads; ++t) {
      try {
        others_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // those that started serve, and this thread does the rest
      }
    }
  }
  ~LookAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& thread : others_) thread.join();
  }
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  // What was found of files[i]; asked in increasing order, each valid until a file of a later
  // batch is asked for.
  Looked& At(std::size_t i) {
    if (i >= knownDone_ || i / kLookedAtOnce != judging_) {
      std::unique_lock lock(mutex_);
      if (i / kLookedAtOnce != judging_) {
        judging_ = i / kLookedAtOnce;
        room_.notify_all();  // the batch after it may be looked at now
      }
      const std::size_t run = i / kLookRun;
      while (!done_[run]) {
        if (CanClaim()) {
          LookAtRun(lock);
          continue;
        }
        waitingFor_ = run;
        ready_.wait(lock, [this, run] { return done_[run]; });
        waitingFor_ = SIZE_MAX;
      }
      knownDone_ = std::min(files_.size(), (run + 1) * kLookRun);
    }
    return looked_[i % looked_.size()];
  }

 private:
  // The next run may be claimed when it lies in the batch being judged or the one after it.
  bool CanClaim() const {
    return claimed_ < done_.size() && claimed_ * kLookRun / kLookedAtOnce <= judging_ + 1;
  }

  // Claims the next run and looks at its files without the lock.
  void LookAtRun(std::unique_lock<std::mutex>& lock) {
    const std::size_t run = claimed_++;
    lock.unlock();
    const std::size_t end = std::min(files_.size(), (run + 1) * kLookRun);
    for (std::size_t i = run * kLookRun; i < end; ++i) {
      Looked& l = looked_[i % looked_.size()];
      l = Looked();
      l.utf8 = Absolute(current_, files_[i]);
      l.narrow = platform::Utf8ToNarrow(l.utf8);
      if (!l.narrow) continue;
      l.info = fs_.Stat(*l.narrow);
      if (!l.info || l.info->is_regular) l.readable = fs_.CheckReadable(*l.narrow);
    }
    lock.lock();
    done_[run] = true;
    if (waitingFor_ == run) ready_.notify_one();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      room_.wait(lock, [this] { return stopping_ || claimed_ >= done_.size() || CanClaim(); });
      if (stopping_ || claimed_ >= done_.size()) return;
      LookAtRun(lock);
    }
  }

  platform::FileSystem& fs_;
  const std::filesystem::path& current_;
  const std::span<const std::string> files_;
  std::vector<Looked> looked_;  // file i in slot i % size: two batches
  std::mutex mutex_;
  std::condition_variable room_;   // a batch more may be looked at, or the threads are to stop
  std::condition_variable ready_;  // the run waited for is done
  std::vector<bool> done_;         // per run; guarded by mutex_, as are the three below
  std::size_t claimed_ = 0;        // runs a thread has started on
  std::size_t judging_ = 0;        // the batch of the file asked for last
  std::size_t waitingFor_ = SIZE_MAX;
  bool stopping_ = false;
  std::size_t knownDone_ = 0;  // the judging thread's own: files below it were seen done
  std::vector<std::thread> others_;
};

}  // namespace

std::filesystem::path CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : folder;
}

std::string Absolute(const std::filesystem::path& current, const std::string& utf8) {
#ifndef _WIN32
  if (IsNormalSpelling(utf8, true)) return utf8;
  if (IsNormalSpelling(utf8, false) && IsNormalSpelling(current.native(), true)) {
    return current.native() + '/' + utf8;
  }
#endif
  std::error_code error;
  // As UTF-8 both ways: a plain string would be read in the system's code page on Windows.
  const std::filesystem::path given(std::u8string(utf8.begin(), utf8.end()));
  // A path with a drive of its own (Windows' "D:x") goes by that drive's current folder.
  std::filesystem::path path = given.is_absolute() || given.has_root_name() || current.empty()
                                   ? std::filesystem::absolute(given, error)
                                   : current / given;
  if (error) return utf8;
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  const std::u8string normal = path.u8string();
  return std::string(normal.begin(), normal.end());
}

std::optional<std::vector<Source>> CheckSources(Console& console, const std::vector<std::string>& files,
                                                FolderSources folders, std::vector<EncryptSource>* engine) {
  std::vector<Source> sources;
  // No doubling: a long list would hold half as much again unused.
  sources.reserve(files.size());
  engine->clear();
  engine->reserve(files.size());
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;  // device and inode
  // The files are looked at a share at a time; what is said of them comes in their order.
  const std::filesystem::path current = CurrentFolder();
  LookAhead looked(*console.fs, current, files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& given = files[i];
    Looked& look = looked.At(i);
    Source source;
    EncryptSource packed{.path = {}, .timeStamp = 0};
    source.utf8 = std::move(look.utf8);
    if (!look.narrow) {
      (void)NarrowPath(console, source.utf8);  // says why
      return std::nullopt;
    }
    packed.path = std::move(*look.narrow);

    // Folders and special files are refused by what they are, so nothing waits on a pipe.
    const std::optional<platform::FileInfo>& info = look.info;
    // Kept: the command's side for its messages, and the engine's source, named as typed.
    auto keep = [&] {
      packed.name = Utf8Text(platform::LastComponent(source.utf8));
      packed.examined = ExaminedFile::Of(*info);
      sources.push_back(std::move(source));
      engine->push_back(std::move(packed));
    };
    if (info && info->is_directory && folders != FolderSources::kTaken) {
      PrintError(console, Quoted(given) + " is a folder; name the files in it instead" +
                              (folders == FolderSources::kRefusedTryingSealed ? ", or use --format sealed" : ""));
      return std::nullopt;
    }
    if (info && info->is_directory) {
      if (!seen.insert({info->device, info->inode}).second) continue;
      source.identity = {info->device, info->inode};
      keep();
      continue;
    }
    if (info && !info->is_regular) {
      PrintError(console, Quoted(given) + " is not a regular file");
      return std::nullopt;
    }
    const platform::Error readable = look.readable;
    if (!info || readable != platform::Error::kOk) {
      PrintError(console, CannotRead(given, readable != platform::Error::kOk ? readable : platform::Error::kIo));
      return std::nullopt;
    }
    source.identity = {info->device, info->inode};
    if (!seen.insert(source.identity).second) {
      PrintNote(console, "tvx: " + Quoted(given) + " is named more than once; it is packed once");
      continue;
    }
    packed.timeStamp = static_cast<std::uint32_t>(info->access_time);  // the low 32 bits
    keep();
  }
  return sources;
}

}  // namespace tvx::cli
