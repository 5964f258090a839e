// tvx mount: a container as a read-only folder through FUSE. Every read goes through the
// container handle's entry readers (Container::OpenEntry), whatever the format. FUSE serves on
// several threads, so that the kernel's next request is taken while a range is deciphered; the
// handle and its one open file are used under one lock.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/exit_status.h"
#include "cli/posix/mount_tree.h"
#include "cli/result_text.h"
#include "cli/text.h"

namespace tvx::cli {
namespace {

// What the file system's calls work on.
struct MountState {
  Container& container;
  const MountTree& tree;  // read-only: no lock needed
  std::mutex lock;        // guards what follows, and the container
  std::map<std::uint64_t, std::unique_ptr<EntryReader>> open;  // by the handle FUSE keeps
  std::uint64_t nextHandle = 1;
};

MountState& State() { return *static_cast<MountState*>(fuse_get_context()->private_data); }

void Describe(const MountNode& node, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = (node.folder ? S_IFDIR : S_IFREG) | node.mode;
  st->st_nlink = node.folder ? 2 : 1;
  st->st_size = node.folder ? 0 : node.size;
  st->st_mtime = st->st_ctime = st->st_atime = static_cast<time_t>(node.time);
  // The files are the user's who mounted them, as a decryption's would be.
  st->st_uid = getuid();
  st->st_gid = getgid();
}

void* Init(struct fuse_conn_info*, struct fuse_config* config) {
  // Nothing below the mount ever changes: the kernel may keep what it read and looked up.
  config->kernel_cache = 1;
  config->entry_timeout = config->attr_timeout = 3600;
  return fuse_get_context()->private_data;
}

int GetAttributes(const char* path, struct stat* st, struct fuse_file_info*) {
  const MountNode* node = State().tree.Find(path);
  if (!node) return -ENOENT;
  Describe(*node, st);
  return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags) {
  const MountTree& tree = State().tree;
  const MountNode* node = tree.Find(path);
  if (!node) return -ENOENT;
  if (!node->folder) return -ENOTDIR;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const auto& [name, index] : node->children) {
    struct stat st;
    Describe(tree.node(index), &st);
    if (fill(buffer, name.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int Open(const char* path, struct fuse_file_info* info) {
  MountState& state = State();
  const MountNode* node = state.tree.Find(path);
  if (!node) return -ENOENT;
  if (node->folder) return -EISDIR;
  if ((info->flags & O_ACCMODE) != O_RDONLY || (info->flags & O_TRUNC)) return -EROFS;
  const std::lock_guard<std::mutex> held(state.lock);
  std::unique_ptr<EntryReader> reader;
  if (!state.container.OpenEntry(node->entry, &reader).ok()) return -EIO;
  info->fh = state.nextHandle++;
  info->keep_cache = 1;
  state.open[info->fh] = std::move(reader);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* info) {
  MountState& state = State();
  const std::lock_guard<std::mutex> held(state.lock);
  auto found = state.open.find(info->fh);
  if (found == state.open.end()) return -EBADF;
  std::size_t got = 0;
  // A range that does not authenticate or unpack gives nothing of it: a short read would be taken
  // for the file's end, and the kernel would fill the rest with zeros.
  if (!found->second->ReadAt(offset, {reinterpret_cast<std::uint8_t*>(buffer), size}, &got).ok()) return -EIO;
  return static_cast<int>(got);
}

int Release(const char*, struct fuse_file_info* info) {
  MountState& state = State();
  const std::lock_guard<std::mutex> held(state.lock);
  state.open.erase(info->fh);
  return 0;
}

// Every call that would change something; the mount is read-only, so the kernel refuses most of
// them before they arrive.
int Refuse() { return -EROFS; }

struct fuse_operations Operations() {
  struct fuse_operations ops {};
  ops.init = Init;
  ops.getattr = GetAttributes;
  ops.readdir = ReadFolder;
  ops.open = Open;
  ops.read = Read;
  ops.release = Release;
  ops.create = [](const char*, mode_t, struct fuse_file_info*) { return Refuse(); };
  ops.write = [](const char*, const char*, size_t, off_t, struct fuse_file_info*) { return Refuse(); };
  ops.truncate = [](const char*, off_t, struct fuse_file_info*) { return Refuse(); };
  ops.mkdir = [](const char*, mode_t) { return Refuse(); };
  ops.unlink = [](const char*) { return Refuse(); };
  ops.rmdir = [](const char*) { return Refuse(); };
  ops.rename = [](const char*, const char*, unsigned int) { return Refuse(); };
  ops.chmod = [](const char*, mode_t, struct fuse_file_info*) { return Refuse(); };
  ops.chown = [](const char*, uid_t, gid_t, struct fuse_file_info*) { return Refuse(); };
  ops.utimens = [](const char*, const struct timespec*, struct fuse_file_info*) { return Refuse(); };
  return ops;
}

// `text` as the value of a FUSE option, whose parser takes "," as the end of an option.
std::string OptionValue(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == ',' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A mounted session: made, mounted on `folder`, and undone in the opposite order.
class Session {
 public:
  Session(const std::vector<std::string>& options, MountState& state) {
    std::vector<char*> argv;
    for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
    struct fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const struct fuse_operations ops = Operations();
    fuse_ = fuse_new(&args, &ops, sizeof ops, &state);
    fuse_opt_free_args(&args);
  }
  ~Session() {
    if (handlers_) fuse_remove_signal_handlers(fuse_get_session(fuse_));
    if (mounted_) fuse_unmount(fuse_);
    if (fuse_) fuse_destroy(fuse_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool made() const { return fuse_ != nullptr; }
  bool Mount(const std::string& folder) { return mounted_ = fuse_mount(fuse_, folder.c_str()) == 0; }
  // Ctrl-C, SIGTERM and SIGHUP end the loop, which unmounts.
  bool CatchSignals() { return handlers_ = fuse_set_signal_handlers(fuse_get_session(fuse_)) == 0; }
  int Loop() { return fuse_loop_mt(fuse_, 0); }

 private:
  struct fuse* fuse_ = nullptr;
  bool mounted_ = false;
  bool handlers_ = false;
};

}  // namespace

int RunMount(const Arguments& arguments, Console& console) {
  // Before the password is asked: without FUSE there is nothing to ask it for.
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    PrintError(console, "mount needs FUSE, and /dev/fuse " +
                            std::string(errno == ENOENT ? "does not exist here (install fuse3, or load the fuse module)"
                                                        : "cannot be opened by this user"));
    return kExitFailure;
  }
  struct stat folder {};
  if (stat(arguments.mountPoint.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    PrintError(console, Quoted(arguments.mountPoint) + " is not a folder to mount on");
    return kExitFailure;
  }
  int status = kExitFailure;
  OpenRequest request;
  request.refusal = LegacyFormatMessage({arguments.container, {}}, "mounted") + "; tvx decrypt restores it";
  // Reads go to any place of the file: a buffer of a few pages, not one that a seek discards.
  request.options.bufferSize = kListingBuffer;
  auto container = OpenCommandContainer(console, arguments, request, &status);
  if (!container) return status;
  auto directory = ReadDirectory(console, *container, &status);
  if (!directory) return status;
  OutputPlan plan;
  if (Result planned = container->handle->PlanOutputs(Selection::All(), "", &plan); !planned.ok()) {
    PrintError(console, ResultText(planned));
    return ExitStatusFor(planned);
  }
  struct stat containerFile {};
  const std::int64_t folderTime = stat(arguments.container.c_str(), &containerFile) == 0 ? containerFile.st_mtime : 0;
  const MountTree tree(*directory, plan, folderTime);

  MountState state{*container->handle, tree, {}, {}, 1};
  std::vector<std::string> options{"tvx", "-o",
                                   "ro,nosuid,nodev,default_permissions,subtype=tvx,fsname=" +
                                       OptionValue(arguments.container)};
  for (const std::string& more : arguments.mountOptions) {
    options.push_back("-o");
    options.push_back(more);
  }
  Session session(options, state);
  if (!session.made()) {
    PrintError(console, "FUSE did not take the mount options (its message is above)");
    return kExitUsage;
  }
  if (!session.Mount(arguments.mountPoint)) {
    PrintError(console, "could not mount on " + Quoted(arguments.mountPoint) + " (FUSE's message is above)");
    return kExitFailure;
  }
  // Into the background only now, so that every failure above reached the terminal with its
  // status; the parent exits with 0 once the child has left the terminal.
  if (fuse_daemonize(arguments.foreground ? 1 : 0) != 0 || !session.CatchSignals()) {
    PrintError(console, "could not start serving " + Quoted(arguments.mountPoint));
    return kExitFailure;
  }
  // Ended by an unmount, or by Ctrl-C, SIGTERM or SIGHUP (the signal's number), which unmount
  // too: the way a mount is meant to end, not a cancel.
  return session.Loop() < 0 ? kExitFailure : kExitSuccess;
}

}  // namespace tvx::cli
