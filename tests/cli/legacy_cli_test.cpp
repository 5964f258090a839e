// tvx on containers of the legacy 2.x format, written by the legacy test writer: decrypt restores
// them whole with their folders, list refuses them, and the exit statuses tell scripts the result.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "cli/overwrite_question.h"
#include "engine/legacy/decoder.h"
#include "legacy/legacy_writer.h"
#include "platform/path.h"
#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "old secret";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LegacyCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.File("out"));
    fixture_.password = kPassword;
    fixture_.entries = {{u"a\\x.txt", PatternBytes(5000, 1), {}},
                        {u"a\\b\\y.bin", PatternBytes(4096, 2), {}},
                        {u"报告.txt", "report", {}}};
  }
  void Write(const LegacyFixture& fixture) { WriteFile(dir_.File("old.code"), WriteLegacyContainer(fixture)); }

  TvxRun Tvx(const std::vector<std::string>& args, const std::string& password = kPassword,
             std::optional<std::string> input = std::nullopt) {
    return RunTvxWithPassword(dir_.path().string(), args, password, std::move(input));
  }
  std::string Out(const std::string& relative) const { return Utf8String(Utf8Path(dir_.File("out")) / Utf8Path(relative)); }

  TempDir dir_;
  LegacyFixture fixture_;
};

// The existing file is named both by its text and by its path under out, so the refusal must point
// at the exact file in the way and leave it untouched.
TEST_F(LegacyCliTest, DecryptRestoresEverythingWithItsFoldersAndReplacesExistingFilesWithForce) {
  Write(fixture_);
  WriteFile(Out("报告.txt"), "an older report");
  // Without --force an existing file stops the run before anything is written.
  const TvxRun refused = Tvx({"decrypt", "-C", "out", "old.code"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "these files exist already")) << refused.err;
  EXPECT_TRUE(Contains(refused.err, platform::JoinPath("out", "报告.txt"))) << refused.err;
  // Only the file written above is below out, which shows the refusal came before any entry was
  // restored.
  EXPECT_EQ(PathsBelow(Utf8Path(dir_.File("out"))), (std::set<std::string>{"报告.txt"}));
  EXPECT_EQ(ReadFile(Out("报告.txt")), "an older report");

  const TvxRun run = Tvx({"decrypt", "--force", "-C", "out", "old.code"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "decrypted 3 files into \"out\"")) << run.err;
  // Five paths for three entries: the backslash-separated stored names also create the folders a
  // and a/b.
  EXPECT_EQ(PathsBelow(Utf8Path(dir_.File("out"))), (std::set<std::string>{"a", "a/x.txt", "a/b", "a/b/y.bin", "报告.txt"}));
  EXPECT_TRUE(ReadFile(Out("a/x.txt")) == fixture_.entries[0].data);
  EXPECT_TRUE(ReadFile(Out("a/b/y.bin")) == fixture_.entries[1].data);
  EXPECT_EQ(ReadFile(Out("报告.txt")), "report");
}

// The container is fed on standard input through the "-" argument rather than read from old.code.
TEST_F(LegacyCliTest, FromAPipeDecryptRestoresEverythingAndTheOthersRefuse) {
  const std::string container = WriteLegacyContainer(fixture_);
  const TvxRun run = Tvx({"decrypt", "-C", "out", "-"}, kPassword, container);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(PathsBelow(Utf8Path(dir_.File("out"))), (std::set<std::string>{"a", "a/x.txt", "a/b", "a/b/y.bin", "报告.txt"}));
  EXPECT_TRUE(ReadFile(Out("a/b/y.bin")) == fixture_.entries[1].data);
  // The encrypted copy of the container had no name, and no file "-" appeared.
  std::set<std::string> top;
  // Only the top level of the temporary folder is read; any file tvx left there beside out would
  // make the set differ.
  for (const auto& e : fs::directory_iterator(dir_.path())) top.insert(e.path().filename().string());
  EXPECT_EQ(top, std::set<std::string>{"out"});

  // The same bytes go to list and decrypt --stdout, which both refuse a 2.x container and exit
  // with 1.
  const TvxRun listed = Tvx({"list", "-"}, kPassword, container);
  EXPECT_EQ(listed.status, 1);
  EXPECT_TRUE(Contains(listed.err, "2.x")) << listed.err;
  const TvxRun streamed = Tvx({"decrypt", "--stdout", "-", "0"}, kPassword, container);
  EXPECT_EQ(streamed.status, 1);
  EXPECT_TRUE(Contains(streamed.err, "decrypt it into a folder")) << streamed.err;
  // Nothing may reach standard output before the refusal, so a script piping it gets no partial
  // data.
  EXPECT_EQ(streamed.out, "");
}

TEST_F(LegacyCliTest, DecryptIgnoresIndicesWithANote) {
  Write(fixture_);
  // The trailing "2" is an index that a legacy decrypt ignores.
  const TvxRun run = Tvx({"decrypt", "-C", "out", "old.code", "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "the INDEXes are ignored")) << run.err;
  // The five paths below out mean that all three entries and their two folders were restored
  // despite the index.
  EXPECT_EQ(PathsBelow(Utf8Path(dir_.File("out"))).size(), 5u);
}

TEST_F(LegacyCliTest, FilesThatCannotBeCreatedArePrintedAndFailTheRun) {
  // Outside the folder by a parent step, a drive or a server's share.
  for (const char16_t* unsafe : {u"\\\\server\\share\\x.txt", u"C:\\x.txt", u"..\\x.txt"}) {
    // Each name is inserted at the front, so the container ends up holding "..\\x.txt", then
    // "C:\\x.txt", then the share path, then the three fixture entries; the check below walks them
    // in that order.
    fixture_.entries.insert(fixture_.entries.begin(), {unsafe, "outside", {}});
  }
  Write(fixture_);
  const TvxRun run = Tvx({"decrypt", "-C", "out", "old.code"});
  EXPECT_EQ(run.status, 1);
  for (const char* stored : {"..\\x.txt", "C:\\x.txt", "\\\\server\\share\\x.txt"}) {
    // Newlines on both sides make each unsafe name a line of its own in the error output rather
    // than a fragment of another message.
    EXPECT_TRUE(Contains(run.err, "\n" + platform::JoinPath("out", stored) + "\n")) << run.err;  // the name as stored
  }
  EXPECT_TRUE(Contains(run.err, "解密失败")) << run.err;
  // The "..\\x.txt" entry would land in the test folder itself, the parent of out; its absence
  // shows the parent step was not followed.
  EXPECT_FALSE(fs::exists(dir_.File("x.txt")));
  EXPECT_EQ(ReadFile(Out("报告.txt")), "report");  // the others are still restored
}

TEST_F(LegacyCliTest, ExitStatusesOfFailures) {
  Write(fixture_);
  // The intact bytes are kept so that the truncated copies below are cut from the whole container.
  const std::string good = ReadFile(dir_.File("old.code"));
  // With the wrong password, exit status 3 sets this failure apart from status 1 (damage) and
  // status 2 (usage).
  const TvxRun wrong = Tvx({"decrypt", "-C", "out", "old.code"}, "not it");
  EXPECT_EQ(wrong.status, 3);
  EXPECT_TRUE(Contains(wrong.err, "wrong password")) << wrong.err;

  // Without a terminal there is nobody to ask.
  const TvxRun ask = Tvx({"decrypt", "--ask", "-C", "out", "old.code"});
  EXPECT_EQ(ask.status, 2);
  EXPECT_TRUE(Contains(ask.err, "--ask needs a terminal")) << ask.err;

  // Cut inside the last file's data: the files before it are restored, the cut one is named.
  WriteFile(dir_.File("old.code"), good.substr(0, good.size() - 16));
  const TvxRun cut = Tvx({"decrypt", "-C", "out", "old.code"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_TRUE(Contains(cut.err, "is cut off or damaged")) << cut.err;
  EXPECT_TRUE(Contains(cut.err, platform::JoinPath("out", "报告.txt"))) << cut.err;
  EXPECT_TRUE(ReadFile(Out("a/x.txt")) == fixture_.entries[0].data);
  EXPECT_TRUE(ReadFile(Out("a/b/y.bin")) == fixture_.entries[1].data);
  EXPECT_FALSE(std::filesystem::exists(Out("报告.txt")));

  // Cut inside the directory: nothing can be restored.
  std::filesystem::remove_all(dir_.File("out"));
  std::filesystem::create_directory(dir_.File("out"));
  WriteFile(dir_.File("old.code"), good.substr(0, 12 + 4096 + 100));
  const TvxRun damaged = Tvx({"decrypt", "-C", "out", "old.code"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_TRUE(Contains(damaged.err, "is damaged")) << damaged.err;
  // An empty out shows that a damaged directory stops the run before any entry is written.
  EXPECT_TRUE(PathsBelow(Utf8Path(dir_.File("out"))).empty());
}

TEST_F(LegacyCliTest, ListRefusesItAsThePreviewDoes) {
  Write(fixture_);
  // Both the plain and the --json listing must refuse with the same message and exit status 1.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "old.code"},
                                               std::vector<std::string>{"list", "--json", "old.code"}}) {
    const TvxRun run = Tvx(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "2.x版本加密的文件不支持预览！")) << run.err;
    EXPECT_TRUE(Contains(run.err, "cannot be listed")) << run.err;
    // An empty standard output means that even --json prints no partial listing before the
    // refusal.
    EXPECT_TRUE(run.out.empty());
  }
}

// Asks the question with `input` typed; *shown gets the question's second line.
cli::OverwriteChoice Asked(const char* input, bool offerRename, std::string* shown) {
  // Two temporary files stand in for the terminal: input is written into one and rewound so the
  // question reads it from the start.
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::fputs(input, in);
  std::rewind(in);
  const cli::OverwriteChoice choice = cli::AskOverwriteChoice(in, out, "out/a.txt", offerRename);
  // The question's output is rewound and its first two lines are collected; each fgets reads at
  // most 511 characters into line.
  std::rewind(out);
  char line[512] = {};
  shown->clear();
  for (int i = 0; i < 2 && std::fgets(line, sizeof line, out); ++i) *shown += line;
  std::fclose(in);
  std::fclose(out);
  return choice;
}

// With renaming not offered, an empty answer asks again only while more input follows; a lone
// Enter or ended input yields kNo.
TEST(AskOverwrite, ReadsAnswersUntilOneIsUnderstood) {
  const struct {
    const char* input;
    OverwriteAnswer answer;
  } cases[] = {
      {"y\n", OverwriteAnswer::kYes},      {"\ny\n", OverwriteAnswer::kYes},  // Enter alone asks again
      {"\n", OverwriteAnswer::kNo},        {"r\n", OverwriteAnswer::kNo},     // no renaming offered here
      {"n\n", OverwriteAnswer::kNo},       {"a\n", OverwriteAnswer::kYesToAll},
      {"o\n", OverwriteAnswer::kNoToAll},  {"what\nN\n", OverwriteAnswer::kNo},
      {"", OverwriteAnswer::kNo},          {"maybe", OverwriteAnswer::kNo},  // the input ended: keep the file
  };
  for (const auto& c : cases) {
    std::string shown;
    // The argument false means renaming is not offered, so "r" falls through to kNo here.
    EXPECT_EQ(Asked(c.input, false, &shown).answer, c.answer) << c.input;
    EXPECT_TRUE(Contains(shown, "当前文件out/a.txt已存在，是否覆盖？")) << shown;
  }
}

// Where renaming is offered, "r" chooses it; the question never defaults to replacing.
TEST(AskOverwrite, OffersRenamingWhereTheCallerCanRename) {
  const struct {
    const char* input;
    OverwriteAnswer answer;
    bool rename;
  } cases[] = {
      {"r\n", OverwriteAnswer::kNo, true},
      {"\n\nR\n", OverwriteAnswer::kNo, true},
      {"y\n", OverwriteAnswer::kYes, false},
      {"\n", OverwriteAnswer::kNo, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // The argument true offers renaming; an "r" answer, typed after empty lines or as "R", sets
    // rename together with kNo.
    const cli::OverwriteChoice choice = Asked(c.input, true, &shown);
    EXPECT_EQ(choice.answer, c.answer) << c.input;
    EXPECT_EQ(choice.rename, c.rename) << c.input;
    EXPECT_TRUE(Contains(shown, "r 改名 (rename")) << shown;
    // The absence of "[y]" shows that no answer is marked as the default.
    EXPECT_FALSE(Contains(shown, "[y]")) << shown;
  }
}

}  // namespace
}  // namespace tvx::testing
