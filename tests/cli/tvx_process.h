// Runs the tvx program as a child process, the way a script would: arguments, working folder,
// environment and standard input chosen by the test, standard output and error captured. The
// child gets a session of its own, so it has no terminal to ask a password on.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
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
};

// Starts tvx; returns its process id, or -1.
inline pid_t StartTvx(const std::vector<std::string>& args, const TvxOptions& options, const TempDir& capture) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "TVX_PASSWORD=", 13) != 0) envStrings.push_back(*e);
  }
  for (const auto& [name, value] : options.env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings{TVX_BINARY};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, capture.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (options.stderrFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.stderrFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, capture.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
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
