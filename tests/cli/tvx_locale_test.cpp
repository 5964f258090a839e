// tvx under a GB18030 locale: file names on the disk, arguments, passwords and terminal text are
// GB18030, as the locale says; JSON stays UTF-8. The UTF-8 default is what every other test runs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

// "报告.txt" and "密码" in each character set.
constexpr char kNameGb[] = "\xB1\xA8\xB8\xE6.txt";
constexpr char kNameUtf8[] = "\xE6\x8A\xA5\xE5\x91\x8A.txt";
constexpr char kPasswordGb[] = "\xC3\xDC\xC2\xEB";
constexpr char kPasswordUtf8[] = "\xE5\xAF\x86\xE7\xA0\x81";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TvxLocaleTest : public ::testing::Test {
 protected:
  // The system may have no GB18030 locale: one is made for these tests (it takes seconds).
  static void SetUpTestSuite() {
    locales_ = std::make_unique<TempDir>();
    const std::string command = "localedef -i zh_CN -f GB18030 '" + locales_->File("zh_CN.GB18030") + "' >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { locales_.reset(); }

  void SetUp() override {
    if (!made_) GTEST_SKIP() << "localedef could not make a zh_CN.GB18030 locale (package locales)";
  }

  TvxRun Tvx(const std::vector<std::string>& args, bool gb18030 = true, const char* password = kPasswordGb) {
    TvxOptions options;
    options.folder = dir_.path().string();
    options.env["TVX_PASSWORD"] = password;
    options.env["LC_ALL"] = gb18030 ? "zh_CN.GB18030" : "C.UTF-8";
    if (gb18030) options.env["LOCPATH"] = locales_->path().string();
    return RunTvx(args, options);
  }

  TempDir dir_;
  static inline std::unique_ptr<TempDir> locales_;
  static inline bool made_ = false;
};

TEST_F(TvxLocaleTest, NamesArgumentsPasswordAndOutputAreGb18030) {
  // A file whose name on the disk is GB18030, given by its GB18030 name.
  WriteFile(dir_.File(kNameGb), "报告的内容");
  TvxRun made = Tvx({"encrypt", "-o", "box.code", kNameGb});
  ASSERT_EQ(made.status, 0) << made.err;

  TvxRun listed = Tvx({"list", "box.code"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(Contains(listed.out, kNameGb)) << listed.out;
  EXPECT_FALSE(Contains(listed.out, kNameUtf8)) << listed.out;
  // JSON is UTF-8 by its own rules, whatever the terminal takes.
  TvxRun json = Tvx({"list", "--json", "box.code"});
  EXPECT_TRUE(Contains(json.out, kNameUtf8)) << json.out;

  // The file comes back under its GB18030 name, and the message names it in GB18030.
  std::filesystem::create_directory(dir_.path() / "out");
  TvxRun restored = Tvx({"decrypt", "-C", "out", "box.code"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(ReadFile(dir_.File(std::string("out/") + kNameGb)), "报告的内容");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "out" / kNameUtf8));

  // The password typed as GB18030 is the same password as typed in UTF-8 under a UTF-8 locale.
  TvxRun underUtf8 = Tvx({"list", "box.code"}, /*gb18030=*/false, kPasswordUtf8);
  EXPECT_EQ(underUtf8.status, 0) << underUtf8.err;
  EXPECT_EQ(Tvx({"list", "box.code"}, /*gb18030=*/false, kPasswordGb).status, 2);  // not UTF-8
}

TEST_F(TvxLocaleTest, MessagesNameFilesInGb18030AndInvalidArgumentsAreRefused) {
  TvxRun missing = Tvx({"list", kNameGb});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.err, kNameGb)) << missing.err;
  TvxRun invalid = Tvx({"list", "\xFF\xFF.code"});
  EXPECT_EQ(invalid.status, 2);
  EXPECT_TRUE(Contains(invalid.err, "not valid GB18030")) << invalid.err;
}

}  // namespace
}  // namespace tvx::testing
