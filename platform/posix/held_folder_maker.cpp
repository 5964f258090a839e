// The real file system's folder maker: the folders of the last path held open for the next one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/folder_maker.h"
#include "platform/stdio_file.h"
#include "platform/system_charset.h"

namespace tvx::platform {
namespace {

// At most this many folders of the last path stay open, the deepest ones: well below the
// descriptors a process may have, and enough that going back up a tree seldom walks again.
constexpr std::size_t kMostHeld = 64;

// One folder of the last path: its name as the container gave it, and its descriptor (-1 once
// closed to stay within kMostHeld).
struct HeldFolder {
  std::string name;
  int fd = -1;
};

class Held final : public FolderMaker {
 public:
  explicit Held(std::string root) : root_(std::move(root)) {}
  ~Held() override {
    Close(0);
    if (rootFd_ >= 0) ::close(rootFd_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  Error Make(const std::string& relative, std::size_t* failedEnd) override {
    *failedEnd = 0;
    std::vector<std::string_view> parts;
    std::vector<std::size_t> ends;
    if (const Error split = SplitFolderPath(relative, &parts, &ends, failedEnd); split != Error::kOk) return split;
    *failedEnd = 0;
    if (rootFd_ < 0) {
      const auto rootName = NarrowToSystem(root_.empty() ? std::string(".") : root_);
      if (!rootName) return Error::kBadName;
      rootFd_ = ::open(rootName->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (rootFd_ < 0) return FromErrno(errno);
    }
    // Go on from the deepest folder still open that this path shares with the last one.
    std::size_t shared = 0;
    while (shared < parts.size() && shared < held_.size() && held_[shared].name == parts[shared]) ++shared;
    while (shared > 0 && held_[shared - 1].fd < 0) --shared;
    Close(shared);
    for (std::size_t i = shared; i < parts.size(); ++i) {
      *failedEnd = ends[i];
      const std::string_view part = parts[i];
      const auto name = NarrowToSystem(part);
      if (!name) return Error::kBadName;
      int fd = -1;
      if (const Error opened = OpenOrMake(held_.empty() ? rootFd_ : held_.back().fd, *name, &fd); opened != Error::kOk) {
        return opened;
      }
      held_.push_back({std::string(part), fd});
      if (held_.size() > kMostHeld) {
        HeldFolder& oldest = held_[held_.size() - 1 - kMostHeld];
        ::close(oldest.fd);
        oldest.fd = -1;
      }
    }
    return Error::kOk;
  }

 private:
  // Opens the folder `name` inside `parent`, making it first when it is missing; never through
  // a link. A folder made by someone else meanwhile is as good as one made here.
  static Error OpenOrMake(int parent, const std::string& name, int* fd) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    *fd = ::openat(parent, name.c_str(), kFlags);
    if (*fd < 0 && errno == ENOENT) {
      if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return FromErrno(errno);
      *fd = ::openat(parent, name.c_str(), kFlags);
    }
    if (*fd >= 0) return Error::kOk;
    const int failure = errno;
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return Error::kLink;
      if (!S_ISDIR(st.st_mode)) return Error::kExists;
    }
    return FromErrno(failure);
  }

  // Closes the held folders from `from` on and forgets them.
  void Close(std::size_t from) {
    for (std::size_t i = from; i < held_.size(); ++i) {
      if (held_[i].fd >= 0) ::close(held_[i].fd);
    }
    held_.resize(std::min(from, held_.size()));
  }

  std::string root_;
  int rootFd_ = -1;
  std::vector<HeldFolder> held_;
};

}  // namespace

std::unique_ptr<FolderMaker> HeldFolderMaker(std::string root) { return std::make_unique<Held>(std::move(root)); }

}  // namespace tvx::platform
