#include <gtest/gtest.h>

#include <deque>

#include "cli/exit_status.h"
#include "cli/password.h"
#include "platform/narrow_text.h"
#include "support/temp_dir.h"

namespace tvx::cli {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Answers the questions with prepared lines and remembers what was asked.
class ScriptedPrompt : public PasswordPrompt {
 public:
  explicit ScriptedPrompt(std::deque<std::optional<std::string>> answers) : answers_(std::move(answers)) {}
  std::optional<std::string> Ask(const char* question) override {
    questions.push_back(question);
    if (answers_.empty()) return std::nullopt;
    auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::vector<std::string> questions;

 private:
  std::deque<std::optional<std::string>> answers_;
};

std::string Narrow(const char* utf8) { return *platform::Utf8ToNarrow(utf8); }

// The GB18030 form the classic format takes, nullopt for no password.
std::optional<std::string> NarrowOf(const std::optional<Password>& password) {
  if (!password) return std::nullopt;
  return password->narrow();
}

TEST(AcceptPassword, TrimsAndAllowsUpToSixteenCharacters) {
  struct Case {
    const char* given;
    std::optional<std::string> narrow;  // nullopt: refused
  };
  const Case cases[] = {
      {"secret", "secret"},
      {"  two words\t ", "two words"},
      {"abcdefghijklmnop", "abcdefghijklmnop"},
      {" abcdefghijklmnop ", "abcdefghijklmnop"},  // blanks do not count
      {"abcdefghijklmnopq", std::nullopt},
      {"一二三四五六七八九十一二三四五六", Narrow("一二三四五六七八九十一二三四五六")},  // 16 characters, 32 bytes
      {"一二三四五六七八九十一二三四五六七", std::nullopt},
      {"abcdefghijklmno\xF0\x9F\x94\x91", std::nullopt},  // a key emoji counts two, as in the desktop's box
      {"", std::nullopt},
      {"bad\xFF", std::nullopt},
  };
  for (PasswordUse use : {PasswordUse::kOpen, PasswordUse::kEncrypt}) {
    for (const Case& c : cases) {
      std::string error;
      auto narrow = NarrowOf(AcceptPassword(c.given, use, &error));
      EXPECT_EQ(narrow, c.narrow) << c.given;
      EXPECT_EQ(error.empty(), c.narrow.has_value()) << c.given;
    }
  }
}

// Blanks alone make no new container, but open one made with them: the empty password once they
// are dropped, as the desktop program takes them.
TEST(AcceptPassword, BlanksAloneOpenButDoNotEncrypt) {
  struct Case {
    const char* given;
    PasswordUse use;
    std::optional<std::string> narrow;
    const char* error;
  };
  const Case cases[] = {
      {" \t ", PasswordUse::kEncrypt, std::nullopt, "is only blanks, which would protect nothing"},
      {" ", PasswordUse::kEncrypt, std::nullopt, "is only blanks, which would protect nothing"},
      {" \t ", PasswordUse::kOpen, "", ""},
      {" ", PasswordUse::kOpen, "", ""},
      {"", PasswordUse::kOpen, std::nullopt, "is empty"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(NarrowOf(AcceptPassword(c.given, c.use, &error)), c.narrow) << '"' << c.given << '"';
    EXPECT_EQ(error, c.error) << '"' << c.given << '"';
  }
  // The same through every source: a blank line in the environment, a file and on the terminal.
  TempDir dir;
  WriteFile(dir.File("blank.txt"), "  \nsecond line\n");
  const std::string blank = " ";
  ScriptedPrompt opening({"   "});
  ScriptedPrompt encrypting({"   ", "   "});
  EXPECT_EQ(NarrowOf(ObtainPassword({std::nullopt, &blank, nullptr}, false).password), "");
  EXPECT_EQ(NarrowOf(ObtainPassword({dir.File("blank.txt"), nullptr, nullptr}, false).password), "");
  EXPECT_EQ(NarrowOf(ObtainPassword({std::nullopt, nullptr, &opening}, false).password), "");
  for (PasswordResult refused : {ObtainPassword({std::nullopt, &blank, nullptr}, true),
                                 ObtainPassword({dir.File("blank.txt"), nullptr, nullptr}, true),
                                 ObtainPassword({std::nullopt, nullptr, &encrypting}, true)}) {
    EXPECT_FALSE(refused.password);
    EXPECT_EQ(refused.exitStatus, kExitUsage);
    EXPECT_NE(refused.error.find("only blanks"), std::string::npos) << refused.error;
  }
  EXPECT_EQ(encrypting.questions.size(), 1u) << "refused at once, not asked again";
}

TEST(FirstLine, DropsTheLineEnd) {
  EXPECT_EQ(FirstLine("pw\nsecond line\n"), "pw");
  EXPECT_EQ(FirstLine("pw\r\n"), "pw");
  EXPECT_EQ(FirstLine("pw"), "pw");
  EXPECT_EQ(FirstLine("\nlater"), "");
}

TEST(ObtainPassword, TakesTheFileFirstThenTheEnvironmentThenTheTerminal) {
  TempDir dir;
  WriteFile(dir.File("pw.txt"), "from file\nignored\n");
  ScriptedPrompt prompt({"typed"});
  const std::string environment = "from environment";
  PasswordSources sources{dir.File("pw.txt"), &environment, &prompt};

  EXPECT_EQ(NarrowOf(ObtainPassword(sources, true).password), "from file");
  sources.file.reset();
  EXPECT_EQ(NarrowOf(ObtainPassword(sources, true).password), "from environment");
  sources.environment = nullptr;
  EXPECT_EQ(NarrowOf(ObtainPassword(sources, false).password), "typed");
  EXPECT_EQ(prompt.questions, std::vector<std::string>{"Password: "});
}

// The file's name reaches the system as it was given: on Windows the C library's fopen would read
// it in the ANSI code page and find no file of a Chinese or Greek name, even on a Chinese system.
TEST(ObtainPassword, APasswordFileOfANonAsciiNameIsRead) {
  TempDir dir;
  for (const char* name : {"密码.txt", "κωδικός.txt", "報告 ü.txt"}) {
    WriteFile(dir.File(name), "secret\n");
    const PasswordResult result = ObtainPassword({dir.File(name), nullptr, nullptr}, false);
    EXPECT_EQ(NarrowOf(result.password), "secret") << name << ": " << result.error;
  }
}

// A byte-order mark that an editor put at the start of the file is no part of the password; one
// inside the line is.
TEST(ObtainPassword, APasswordFileLosesTheByteOrderMarkItStartsWith) {
  TempDir dir;
  WriteFile(dir.File("bom.txt"), "\xEF\xBB\xBFsecret\r\n");
  WriteFile(dir.File("inside.txt"), "se\xEF\xBB\xBF" "cret\n");
  EXPECT_EQ(NarrowOf(ObtainPassword({dir.File("bom.txt"), nullptr, nullptr}, false).password), "secret");
  EXPECT_NE(NarrowOf(ObtainPassword({dir.File("inside.txt"), nullptr, nullptr}, false).password), "secret");
}

TEST(ObtainPassword, AsksTwiceWhenConfirmingAndRequiresTheSameAnswer) {
  ScriptedPrompt agreeing({"秘密", " 秘密"});
  PasswordResult r = ObtainPassword({std::nullopt, nullptr, &agreeing}, true);
  EXPECT_EQ(NarrowOf(r.password), Narrow("秘密"));
  EXPECT_EQ(agreeing.questions.size(), 2u);

  ScriptedPrompt differing({"one", "two"});
  r = ObtainPassword({std::nullopt, nullptr, &differing}, true);
  EXPECT_FALSE(r.password);
  EXPECT_EQ(r.exitStatus, kExitUsage);
  EXPECT_NE(r.error.find("differ"), std::string::npos);
}

TEST(ObtainPassword, ExplainsEveryWayOfGettingNoPassword) {
  TempDir dir;
  WriteFile(dir.File("empty.txt"), "\nsecond line is not the password\n");
  WriteFile(dir.File("long.txt"), "abcdefghijklmnopq\n");
  ScriptedPrompt ended({std::nullopt});
  const std::string env = "env";
  const std::string empty;
  struct Case {
    PasswordSources sources;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {{dir.File("missing.txt"), &env, nullptr}, kExitFailure, "cannot read the password file"},
      {{dir.File("empty.txt"), nullptr, nullptr}, kExitUsage, "password file is empty"},
      {{dir.File("long.txt"), nullptr, nullptr}, kExitUsage, "longer than 16 characters"},
      {{dir.path().string(), nullptr, nullptr}, kExitFailure, "cannot read the password file"},
      {{std::nullopt, &empty, nullptr}, kExitUsage, "TVX_PASSWORD is empty"},
      {{std::nullopt, nullptr, nullptr}, kExitUsage, "no terminal"},
      {{std::nullopt, nullptr, &ended}, kExitUsage, "no password given"},
  };
  for (const Case& c : cases) {
    PasswordResult r = ObtainPassword(c.sources, false);
    EXPECT_FALSE(r.password) << c.reason;
    EXPECT_EQ(r.exitStatus, c.status) << c.reason;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << "expected \"" << c.reason << "\", got \"" << r.error << "\"";
  }
}

}  // namespace
}  // namespace tvx::cli
