// No copy of a password is freed without being wiped while tvx obtains it: every block this
// program frees is searched for the password's bytes (the test replaces operator new and delete,
// so it runs alone in its own program). The password is longer than a string keeps inside itself,
// so each copy lives in a block of its own.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/container_access.h"
#include "cli/password.h"
#include "platform/secrets.h"
#include "support/temp_dir.h"

namespace {

constexpr char kSecret[] = "a secret far longer than any short string holds 7Q";
std::atomic<int> g_leftInFreedMemory{0};

void CheckFreed(void* block) {
  if (!block) return;
  const std::string_view bytes(static_cast<const char*>(block), malloc_usable_size(block));
  if (bytes.find(std::string_view(kSecret, sizeof kSecret - 1)) != std::string_view::npos) ++g_leftInFreedMemory;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  CheckFreed(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  CheckFreed(block);
  std::free(block);
}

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
    g_leftInFreedMemory = 0;
    {
      int status = 0;
      const std::optional<Password> password =
          GetPassword(console, arguments, from == From::kTerminalTwice, &status, 256);
      ASSERT_TRUE(password.has_value());
      EXPECT_EQ(password->utf8()->size(), sizeof kSecret - 1);
    }
    if (console.environmentPassword) platform::WipeString(*console.environmentPassword);
    console.environmentPassword.reset();
    EXPECT_EQ(g_leftInFreedMemory.load(), 0);
  }
}

}  // namespace
}  // namespace tvx::cli
