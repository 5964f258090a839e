// What a decryption says and asks: the overwrite question for files in the way, every whole entry
// of a damaged container restored with the damaged ones named, and failures with their reasons.
#include <QCheckBox>

#include "dialog_fixture.h"

namespace tvx::ui::testing {
namespace {

class DecryptReportsTest : public DialogTest {
 protected:
  // Decrypt mode on `container`, into out/, everything.
  void DecryptAll(const std::string& container) {
    if (dlg_->IsEncryptMode()) Click(kIdDecryptRadio);
    UserPrompts::SetNextFileName(Q(container));
    Click(kIdAddOrSelectButton);
    Type(kIdOutputEdit, Q(Out()));
    Type(kIdPasswordEdit, QStringLiteral("secret"));
    Click(kIdStartButton);
    WaitIdle();
  }
  std::string Out() {
    std::filesystem::create_directories(dir_.path() / "out");
    return (dir_.path() / "out").string();
  }
  // Flips one byte `fromEnd` bytes before the end of `path`.
  static void Damage(const std::string& path, std::size_t fromEnd) {
    std::string bytes = ReadFile(path);
    bytes[bytes.size() - fromEnd] = static_cast<char>(bytes[bytes.size() - fromEnd] ^ 0x55);
    WriteFile(path, bytes);
  }
};

// An edited file in the output folder is not replaced without the question; each answer does
// what it says, for both formats.
TEST_F(DecryptReportsTest, ExistingFilesAreAskedAboutBeforeTheyAreReplaced) {
  const std::string container = MakeContainer({"numbers.csv", "b.txt", "c.txt"});
  const std::string out = Out();
  WriteFile(out + "/numbers.csv", "edited");
  WriteFile(out + "/b.txt", "edited too");
  UserPrompts::SetNextOverwriteAnswers({OverwriteAnswer::kNo, OverwriteAnswer::kYes});
  DecryptAll(container);
  EXPECT_EQ(UserPrompts::OverwriteQuestionsAsked(), (QStringList{Q(out + "/numbers.csv"), Q(out + "/b.txt")}));
  EXPECT_EQ(ReadFile(out + "/numbers.csv"), "edited");
  EXPECT_TRUE(ReadFile(out + "/b.txt") == ReadFile(dir_.File("b.txt")));
  EXPECT_TRUE(ReadFile(out + "/c.txt") == ReadFile(dir_.File("c.txt")));
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密成功！")});

  // No to all keeps every file in the way; yes to all replaces them without asking again.
  notes_.clear();
  WriteFile(out + "/c.txt", "edited");
  ResetPrompts();
  UserPrompts::SetNextOverwriteAnswers({OverwriteAnswer::kNoToAll});
  DecryptAll(container);
  EXPECT_EQ(UserPrompts::OverwriteQuestionsAsked().size(), 1);
  EXPECT_EQ(ReadFile(out + "/c.txt"), "edited");
  EXPECT_EQ(ReadFile(out + "/numbers.csv"), "edited");
  ResetPrompts();
  UserPrompts::SetNextOverwriteAnswers({OverwriteAnswer::kYesToAll});
  DecryptAll(container);
  EXPECT_EQ(UserPrompts::OverwriteQuestionsAsked().size(), 1);
  EXPECT_TRUE(ReadFile(out + "/numbers.csv") == ReadFile(dir_.File("numbers.csv")));
  EXPECT_TRUE(ReadFile(out + "/c.txt") == ReadFile(dir_.File("c.txt")));
}

// A sealed container with one damaged file restores the others and names that one; no job in
// which a file failed ends with "解密成功！" alone, also for a classic one.
TEST_F(DecryptReportsTest, ADamagedFileDoesNotKeepTheWholeOnesBackNorEndsInSuccess) {
  WriteFile(dir_.File("a.txt"), PatternBytes(3000, 1));
  WriteFile(dir_.File("big.bin"), PatternBytes(200000, 2));
  const std::string sealed = MakeSealedContainer({dir_.File("a.txt"), dir_.File("big.bin")}, "secret");
  Damage(sealed, 100);  // inside the last file's data
  DecryptAll(sealed);
  const std::string out = Out();
  EXPECT_TRUE(ReadFile(out + "/a.txt") == PatternBytes(3000, 1));
  EXPECT_FALSE(std::filesystem::exists(out + "/big.bin"));
  EXPECT_EQ(notes_, QStringList{Q(out + "/big.bin") + QStringLiteral("解密失败\n其余文件已解密。")});

  // A classic container with a damaged compressed file: the failure, and no success note.
  notes_.clear();
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  WriteFile(dir_.File("log.txt"), text);
  const std::string classic = MakeContainer({"log.txt"}, "classic.code");
  Damage(classic, ReadFile(classic).size() / 3);
  std::filesystem::remove_all(out);
  DecryptAll(classic);
  ASSERT_EQ(notes_.size(), 1);
  EXPECT_TRUE(notes_[0].contains(QStringLiteral("解密失败"))) << notes_[0].toStdString();
  EXPECT_FALSE(notes_.contains(QStringLiteral("解密成功！")));
}

// A failed encryption names the file and the system's reason on a second line.
TEST_F(DecryptReportsTest, AFailedEncryptionSaysWhy) {
  WriteFile(dir_.File("a.txt"), "a");
  AddFiles({Q(dir_.File("a.txt"))});
  const std::string output = dir_.File("missing/out.code");
  Type(kIdOutputEdit, Q(output));
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  Click(kIdStartButton);
  WaitIdle();
  ASSERT_EQ(notes_.size(), 1);
  const QStringList lines = notes_[0].split(u'\n');
  ASSERT_EQ(lines.size(), 2) << notes_[0].toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("加密失败！"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("无法创建“"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(Q(dir_.File("missing")))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("：文件或文件夹不存在"))) << lines[1].toStdString();
}

}  // namespace
}  // namespace tvx::ui::testing
