// tvx on standard streams, as pipelines use it: a container written to standard output, read
// from a pipe, and one file's content written to standard output; and the listing of names a
// terminal must not obey.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "口令 pw";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class TvxStreamsTest : public ::testing::Test {
 protected:
  TvxRun Tvx(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt,
             const std::string& folder = {}) {
    return RunTvxWithPassword(folder.empty() ? dir_.path().string() : folder, args, kPassword, std::move(input));
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Make(const std::string& name, const std::string& bytes) { WriteFile(Path(name), bytes); }

  TempDir dir_;
};

// Every reader of a container takes it from a pipe as well as from a file, for stored and zipped
// entries, and no file named "-" ever appears.
TEST_F(TvxStreamsTest, AContainerGoesThroughPipesBothWays) {
  // Large enough that a pipe's buffer fills many times, and entries that end off a block edge.
  const std::string first = PatternBytes(300001, 1);
  const std::string second = PatternBytes(70000, 2);
  const std::string third = "第三个";
  Make("一.bin", first);
  Make("二.txt", second);
  Make("三.txt", third);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "stored");
    std::vector<std::string> args{"encrypt", "-o", "-", "一.bin", "二.txt", "三.txt"};
    if (compress) args.insert(args.begin() + 1, "--compress");
    TvxRun encrypted = Tvx(args);
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    EXPECT_TRUE(Contains(encrypted.err, "to standard output")) << encrypted.err;
    const std::string container = encrypted.out;
    WriteFile(Path("box.code"), container);

    TvxRun listed = Tvx({"list", "--json", "-"}, container);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, Tvx({"list", "--json", "box.code"}).out);
    EXPECT_TRUE(Contains(listed.out, "\"name\": \"二.txt\"")) << listed.out;

    // One file to standard output, from a pipe and from the file.
    for (const auto& [index, expected] : std::vector<std::pair<std::string, std::string>>{
             {"0", first}, {"1", second}, {"2", third}}) {
      TvxRun piped = Tvx({"decrypt", "--stdout", "-", index}, container);
      EXPECT_EQ(piped.status, 0) << piped.err;
      EXPECT_TRUE(piped.out == expected) << "entry " << index << " from a pipe";
      TvxRun fromFile = Tvx({"decrypt", "--stdout", "box.code", index});
      EXPECT_EQ(fromFile.status, 0) << fromFile.err;
      EXPECT_TRUE(fromFile.out == expected) << "entry " << index << " from the file";
    }

    // Into a folder, from a pipe.
    TempDir out;
    TvxRun restored = Tvx({"decrypt", "-C", out.path().string(), "-"}, container);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(FilesIn(out.path()), (std::set<std::string>{"一.bin", "二.txt", "三.txt"}));
    EXPECT_TRUE(ReadFile(out.File("一.bin")) == first);
    EXPECT_TRUE(ReadFile(out.File("三.txt")) == third);
    fs::remove(Path("box.code"));
    EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"一.bin", "二.txt", "三.txt"}));
  }
}

// A compressed file too large to be packed ahead in memory has its record written after its
// archive, which a pipe cannot take back: the container still arrives whole, also when it is
// larger than a block of the copy onto the pipe.
TEST_F(TvxStreamsTest, ALargeCompressedFileGoesOntoAPipeWhole) {
  std::string noise(9 * 1024 * 1024 + 7, '\0');
  std::uint64_t state = 88172645463325252ULL;  // xorshift: bytes deflate cannot shrink
  for (char& c : noise) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 56);
  }
  Make("noise.bin", noise);
  Make("note.txt", "a small one behind it");
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  std::string piped;
  std::thread reader([&] {
    char block[65536];
    for (ssize_t n; (n = read(pipeFds[0], block, sizeof block)) > 0;) piped.append(block, static_cast<std::size_t>(n));
  });
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  options.stdoutFd = pipeFds[1];
  TvxRun encrypted = RunTvx({"encrypt", "--compress", "-o", "-", "noise.bin", "note.txt"}, options);
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
  ASSERT_EQ(encrypted.status, 0) << encrypted.err;
  ASSERT_GT(piped.size(), noise.size());
  TvxRun restored = Tvx({"decrypt", "--stdout", "-", "0"}, piped);
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(restored.out == noise);
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"noise.bin", "note.txt"}));
}

TEST_F(TvxStreamsTest, StreamsThatCannotWorkAreRefused) {
  Make("a.txt", "alpha");
  TvxRun encrypted = Tvx({"encrypt", "-o", "-", "a.txt"});
  ASSERT_EQ(encrypted.status, 0) << encrypted.err;
  const std::string container = encrypted.out;
  WriteFile(Path("box.code"), container);
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> input;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"decrypt", "--stdout", "-", "1"}, container, 1, "has no file 1"},
      {{"decrypt", "--stdout", "box.code"}, std::nullopt, 2, "exactly one INDEX"},
      {{"decrypt", "--stdout", "-C", ".", "box.code", "0"}, std::nullopt, 2, "do not apply"},
      {{"delete", "-", "0"}, container, 2, "cannot be standard input"},
      {{"list", "--password-file", "-", "-"}, container, 2, "both the container and the password"},
      // Cut off inside the entry's data, and inside a record.
      {{"decrypt", "--stdout", "-", "0"}, container.substr(0, container.size() - 8), 1, "damaged or cut off"},
      {{"list", "-"}, container.substr(0, 400), 1, "damaged"},
      {{"list", "-"}, std::string("not a container at all"), 1, "not a TVXEncode container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TvxRun run = Tvx(c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
  }
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"a.txt", "box.code"}));
}

TEST_F(TvxStreamsTest, AContainerIsNotWrittenToATerminalNorIntoASource) {
  Make("a.txt", "alpha");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  options.stdoutFd = slave;
  TvxRun run = RunTvx({"encrypt", "-o", "-", "a.txt"}, options);
  close(slave);
  close(master);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "terminal")) << run.err;

  // Standard output appended to one of the files to pack.
  const int appended = open(Path("a.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appended, 0);
  options.stdoutFd = appended;
  run = RunTvx({"encrypt", "-o", "-", "a.txt"}, options);
  close(appended);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "one of the files to encrypt")) << run.err;
  EXPECT_EQ(ReadFile(Path("a.txt")), "alpha");
  EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{"a.txt"});
}

// Display columns of UTF-8 text, counting CJK characters as two, as a terminal draws them.
std::size_t Columns(const std::string& utf8) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    columns += length == 3 ? 2 : 1;  // the names below use three-byte characters only for CJK
    i += length;
  }
  return columns;
}

TEST_F(TvxStreamsTest, TheListingShowsControlCharactersEscapedAndLinesUpChineseNames) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"two\nlines.txt", "two\\nlines.txt"},
      {"\x1b[2Jred\x07.txt", "\\033[2Jred\\a.txt"},
      {"back\\slash.txt", "back\\\\slash.txt"},
      {"报告书.txt", "报告书.txt"},
      {"a.txt", "a.txt"},
  };
  std::vector<std::string> args{"encrypt", "-o", "box.code"};
  for (const auto& [name, shown] : names) {
    Make(name, "x");
    args.push_back(name);
  }
  ASSERT_EQ(Tvx(args).status, 0);
  TvxRun listed = Tvx({"list", "box.code"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> lines;
  std::istringstream text(listed.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), names.size() + 1) << listed.out;  // one line per file, after the heading
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(listed.out.find('\x07'), std::string::npos);
  const std::size_t pathColumn = Columns(lines[0].substr(0, lines[0].find("PATH")));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& line = lines[i + 1];
    const std::size_t at = line.find(names[i].second + " ");
    ASSERT_NE(at, std::string::npos) << line;
    const std::size_t path = line.find('/', at);
    ASSERT_NE(path, std::string::npos) << line;
    EXPECT_EQ(Columns(line.substr(0, path)), pathColumn) << line;
  }
  // JSON stays exact.
  TvxRun json = Tvx({"list", "--json", "box.code"});
  EXPECT_TRUE(Contains(json.out, "\"name\": \"two\\nlines.txt\"")) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"name\": \"\\u001b[2Jred\\u0007.txt\"")) << json.out;
}

}  // namespace
}  // namespace tvx::testing
