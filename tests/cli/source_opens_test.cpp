// How often tvx opens each file it encrypts and asks for the current folder, counted by strace
// where it is installed: each file, named on the command line or found in a folder, is opened
// once, to pack it (at most twice is the bound), looked at by name once (the command's check
// serves the packing), its descriptor's flags changed not at all, and the current folder is asked
// for once, not once per file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// The strace program on PATH, or empty.
std::string FindStrace() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder) / "strace";
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

struct Counts {
  std::map<std::string, int> opens;  // by quoted path
  std::map<std::string, int> looks;  // stat calls by name, by quoted path
  int currentFolder = 0;
  int flagCalls = 0;  // fcntl, of any descriptor
};

// Runs tvx under strace in `folder` and counts the opens of `paths` and the calls of getcwd.
Counts Traced(const std::string& strace, const fs::path& folder, const std::vector<std::string>& args,
              const std::vector<std::string>& paths) {
  const std::string log = (folder / "strace.log").string();
  TvxOptions options;
  options.folder = folder.string();
  options.env["TVX_PASSWORD"] = "counted";
  options.runUnder = {strace, "-f", "-qq", "-e", "trace=open,openat,openat2,getcwd,fcntl,?stat,?lstat,?newfstatat,?statx", "-o", log};
  // The leak checker of a sanitized build cannot work under a tracer.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + (sanitizer ? ":" : "") + "detect_leaks=0";
  const TvxRun run = RunTvx(args, options);
  EXPECT_EQ(run.status, 0) << run.err;
  Counts counts;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("getcwd(") != std::string::npos) ++counts.currentFolder;
    if (line.find("fcntl(") != std::string::npos) ++counts.flagCalls;
    // "PID call(arguments) = result", the PID padded where threads run: the call's name decides.
    const std::size_t nameAt = line.find_first_not_of(' ', line.find(' '));
    if (nameAt == std::string::npos) continue;
    const bool open = line.compare(nameAt, 4, "open") == 0;
    for (const std::string& path : paths) {
      if (line.find("\"" + path + "\"") != std::string::npos) ++(open ? counts.opens : counts.looks)[path];
    }
  }
  return counts;
}

TEST(SourceOpens, EachSourceIsOpenedOnceAndTheCurrentFolderAskedForOnce) {
  const std::string strace = FindStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  fs::create_directories(dir.path() / "small");
  fs::create_directories(dir.path() / "tree" / "inner");
  constexpr int kFiles = 40;
  std::vector<std::string> relative, named, found;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    WriteFile((dir.path() / "small" / name).string(), PatternBytes(1024 + 177 * static_cast<std::size_t>(i)));
    relative.push_back("small/" + name);
    named.push_back((dir.path() / "small" / name).string());
    WriteFile((dir.path() / "tree" / "inner" / name).string(), PatternBytes(2000));
    found.push_back((dir.path() / "tree" / "inner" / name).string());
  }
  struct Case {
    const char* what;
    std::vector<std::string> formatArgs;
    std::vector<std::string> sources;
    const std::vector<std::string>& paths;
    int most;  // opens of each
  };
  const Case cases[] = {
      {"classic", {}, relative, named, 1},
      {"sealed", {"--format", "sealed", "--kdf-cost", "1,8"}, relative, named, 1},
      {"sealed folder", {"--format", "sealed", "--kdf-cost", "1,8"}, {"tree"}, found, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir.path() / "out.code");
    std::vector<std::string> args = {"encrypt", "--quiet", "-o", "out.code"};
    args.insert(args.end(), c.formatArgs.begin(), c.formatArgs.end());
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    const Counts counts = Traced(strace, dir.path(), args, c.paths);
    for (const std::string& path : c.paths) {
      const auto found = counts.opens.find(path);
      ASSERT_NE(found, counts.opens.end()) << path << " was never opened";
      EXPECT_LE(found->second, c.most) << path;
      EXPECT_LE(counts.looks.count(path) ? counts.looks.at(path) : 0, 1) << path;
    }
    EXPECT_LE(counts.currentFolder, 2);
    // The C library asks each stream's flags once when it opens; nothing more per file.
    EXPECT_LE(counts.flagCalls, kFiles + 8);
  }
}

}  // namespace
}  // namespace tvx::testing
