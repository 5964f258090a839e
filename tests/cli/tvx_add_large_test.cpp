// tvx add of one small file to a container of 1 GiB, classic and sealed, under strace: every byte
// the process writes is counted, and must stay under 1 MiB; the container then lists, tests and
// restores every file.
// Its own executable, labelled "large": it writes and restores a gibibyte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "large add";
constexpr std::uintmax_t kBig = std::uintmax_t{1} << 30;

// The bytes the write calls in an strace log say they wrote.
std::int64_t BytesWritten(const std::string& log) {
  std::ifstream in(log);
  const std::regex call(R"((write|pwrite64|writev|pwritev2?|copy_file_range|sendfile|splice)\(|resumed>)");
  const std::regex returned(R"(\)\s+=\s+(\d+)\s*$)");
  std::int64_t total = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch number;
    if (std::regex_search(line, call) && std::regex_search(line, number, returned)) total += std::stoll(number[1]);
  }
  return total;
}

TEST(TvxAddLargeTest, OneSmallFileAddedToAGibibyteWritesUnderOneMebibyte) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "classic");
    TempDir dir;
    {
      std::ofstream sparse(dir.File("big.bin"));
    }
    fs::resize_file(dir.File("big.bin"), kBig);
    WriteFile(dir.File("small.txt"), PatternBytes(1000, 3));
    std::vector<std::string> encrypt = {"encrypt", "-q", "-o", "box.code", "big.bin"};
    if (sealed) encrypt.insert(encrypt.begin() + 1, {"--format", "sealed", "--kdf-cost", "1,1"});
    ASSERT_EQ(RunTvxWithPassword(dir.path().string(), encrypt, kPassword).status, 0);
    fs::remove(dir.File("big.bin"));

    const std::string log = dir.File("strace.log");
    const std::string command = "cd '" + dir.path().string() + "' && TVX_PASSWORD='" + kPassword +
                                "' strace -f -qq -o '" + log +
                                "' -e trace=write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile,splice '" +
                                TVX_BINARY + "' add -q box.code small.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::int64_t written = BytesWritten(log);
    EXPECT_GT(written, 1000);  // the new file at least
    EXPECT_LT(written, 1 << 20);

    const TvxRun list = RunTvxWithPassword(dir.path().string(), {"list", "box.code"}, kPassword);
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("big.bin"), std::string::npos);
    EXPECT_NE(list.out.find("small.txt"), std::string::npos);
    EXPECT_EQ(RunTvxWithPassword(dir.path().string(), {"test", "box.code"}, kPassword).status, 0);
    fs::create_directory(dir.File("out"));
    const TvxRun decrypt =
        RunTvxWithPassword(dir.path().string(), {"decrypt", "-q", "-C", "out", "box.code"}, kPassword);
    ASSERT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(fs::file_size(dir.File("out/big.bin")), kBig);
    EXPECT_TRUE(ReadFile(dir.File("out/small.txt")) == PatternBytes(1000, 3));
  }
}

}  // namespace
}  // namespace tvx::testing
