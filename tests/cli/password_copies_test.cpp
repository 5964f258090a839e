// No copy of a password is freed without being wiped while tvx obtains it: every block this
// program frees is searched for the password's bytes (support/freed_blocks.h). The password is
// longer than a string keeps inside itself, so each copy lives in a block of its own.
#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/container_access.h"
#include "cli/password.h"
#include "platform/secrets.h"
#include "support/freed_blocks.h"
#include "support/temp_dir.h"

namespace {

constexpr char kSecret[] = "a secret far longer than any short string holds 7Q";

}  // namespace

namespace tvx::cli {
namespace {

// Types the secret, built afresh for each question: the prompt keeps no copy of its own.
class SecretPrompt : public PasswordPrompt {
 public:
  std::optional<std::string> Ask(const char*) override { return std::string(kSecret); }
};

TEST(PasswordCopies, NoneIsFreedUnwipedFromTheEnvironmentAFileOrTheTerminal) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("pw.txt"), std::string(kSecret) + "\n");
  SecretPrompt prompt;
  enum class From { kEnvironment, kFile, kTerminal, kTerminalTwice };
  for (const From from : {From::kEnvironment, From::kFile, From::kTerminal, From::kTerminalTwice}) {
    SCOPED_TRACE(static_cast<int>(from));
    Console console;
    Arguments arguments;
    if (from == From::kEnvironment) console.environmentPassword = std::string(kSecret);
    if (from == From::kFile) arguments.passwordFile = dir.File("pw.txt");
    console.prompt = &prompt;
    testing::WatchFreedBlocksFor(kSecret);
    {
      int status = 0;
      const std::optional<Password> password =
          GetPassword(console, arguments, from == From::kTerminalTwice, &status, 256);
      ASSERT_TRUE(password.has_value());
      EXPECT_EQ(password->utf8()->size(), sizeof kSecret - 1);
    }
    if (console.environmentPassword) platform::WipeString(*console.environmentPassword);
    console.environmentPassword.reset();
    EXPECT_EQ(testing::FreedBlocksHoldingIt(), 0);
  }
}

}  // namespace
}  // namespace tvx::cli
