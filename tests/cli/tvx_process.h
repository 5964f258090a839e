// Runs the tvx program as a child process, the way a script would: arguments, working folder,
// environment and standard input chosen by the test, standard output and error captured. The
// child gets a session of its own, so it has no terminal to ask a password on.
#pragma once

#ifdef _WIN32
#include "tvx_process_windows.h"
#else

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace tvx::testing {

struct TvxRun {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

struct TvxOptions {
  std::string folder;                         // working folder; empty: the test's own
  std::map<std::string, std::string> env;     // added to the environment (TVX_PASSWORD is removed first)
  int stderrFd = -1;                          // when set, standard error goes there instead
  int uid = -1;                               // when set, the user (and group) id tvx runs as
  // When set, tvx runs in a mount namespace of its own where this existing folder is a small,
  // empty file system of `smallDiskSize` (tmpfs size syntax), as a full disk would be.
  std::string smallDiskAt;
  std::string smallDiskSize = "64k";
  // When set, no file tvx writes may grow beyond this many bytes. The signal such a write raises
  // is left as it is: tvx itself must make the write fail as on a full disk.
  long fileSizeLimit = -1;
  // When set, standard input is a pipe that carries these bytes (not a file: it cannot seek).
  std::optional<std::string> input;
  int stdoutFd = -1;  // when set, standard output goes there instead of being captured
  // A child still running after this many seconds is ended (SIGALRM): a hang fails the test.
  unsigned timeoutSeconds = 120;
  // Signals set to be ignored before tvx starts, as nohup or a shell's background job does.
  std::vector<int> ignoredSignals;
  // When set, the program (an absolute path) and its arguments that tvx runs under, as strace.
  std::vector<std::string> runUnder;
};

// Mounts a private tmpfs of `size` at `folder` in a new mount namespace of the calling process;
// false when this process may not (no privilege, no namespaces). Only system calls, so it may
// run between fork and exec.
inline bool MountSmallDisk(const char* folder, const char* options) {
  return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tvx-small-disk", folder, "tmpfs", 0, options) == 0;
}

// True when small disks can be made here (root in a system with mount namespaces).
inline bool CanMountSmallDisk() {
  TempDir probe;
  const std::string folder = probe.path().string();
  pid_t pid = fork();
  if (pid == 0) _exit(MountSmallDisk(folder.c_str(), "size=4k") ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts tvx; returns its process id, or -1.
inline pid_t StartTvx(const std::vector<std::string>& args, const TvxOptions& options, const TempDir& capture) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    // TVX_PASSWORD and what the options set are dropped: a second entry of a name would not count.
    const std::string_view entry(*e);
    const std::string name(entry.substr(0, entry.find('=')));
    if (name != "TVX_PASSWORD" && options.env.count(name) == 0) envStrings.push_back(*e);
  }
  for (const auto& [name, value] : options.env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings = options.runUnder;
  argStrings.push_back(TVX_BINARY);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const std::string outPath = capture.File("stdout");
  const std::string errPath = capture.File("stderr");
  const int out = options.stdoutFd >= 0 ? options.stdoutFd
                                        : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int err = options.stderrFd >= 0 ? options.stderrFd
                                        : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int in = -1;
  if (options.input) {
    // A writer process of its own feeds the pipe, so that input larger than the pipe's buffer
    // flows while tvx reads it, and the pipe ends when tvx stops reading early.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    // Forked twice, so that no child is left for the test to wait for.
    const pid_t writer = fork();
    if (writer == 0 && fork() != 0) _exit(0);
    if (writer == 0) {
      signal(SIGPIPE, SIG_DFL);
      close(pipeFds[0]);
      const char* data = options.input->data();
      std::size_t left = options.input->size();
      while (left > 0) {
        const ssize_t n = write(pipeFds[1], data, left);
        if (n <= 0) _exit(0);
        data += n;
        left -= static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    if (writer > 0) waitpid(writer, nullptr, 0);
    close(pipeFds[1]);
    in = pipeFds[0];
  } else {
    in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  const std::string diskOptions = "size=" + options.smallDiskSize;
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    setsid();
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!options.smallDiskAt.empty() && !MountSmallDisk(options.smallDiskAt.c_str(), diskOptions.c_str())) _exit(127);
    if (options.fileSizeLimit >= 0) {
      const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(127);
    if (options.uid >= 0 && (setgid(static_cast<gid_t>(options.uid)) != 0 || setuid(static_cast<uid_t>(options.uid)) != 0)) {
      _exit(127);
    }
    for (int ignored : options.ignoredSignals) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(ignored, &ignore, nullptr);  // an ignored signal stays ignored across exec
    }
    alarm(options.timeoutSeconds);  // kept across exec
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in);
  if (options.stdoutFd < 0) close(out);
  if (options.stderrFd < 0) close(err);
  return pid;
}

inline TvxRun FinishTvx(pid_t pid, const TempDir& capture) {
  TvxRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadFile(capture.File("stdout"));
  run.err = ReadFile(capture.File("stderr"));
  return run;
}

inline TvxRun RunTvx(const std::vector<std::string>& args, const TvxOptions& options = {}) {
  TempDir capture;
  return FinishTvx(StartTvx(args, options, capture), capture);
}

}  // namespace tvx::testing

#endif  // _WIN32

namespace tvx::testing {

// tvx run in `folder` with `password` in TVX_PASSWORD and, when given, `input` on standard input.
inline TvxRun RunTvxWithPassword(const std::string& folder, const std::vector<std::string>& args,
                                 const std::string& password, std::optional<std::string> input = std::nullopt) {
  TvxOptions options;
  options.folder = folder;
  options.env["TVX_PASSWORD"] = password;
  options.input = std::move(input);
  return RunTvx(args, options);
}

}  // namespace tvx::testing
