// Passwords through the dialog: the box takes what the sealed format takes in both modes, the
// classic format's limits are said before anything is encrypted, and encrypting asks twice.
#include <QCheckBox>
#include <QPushButton>

#include "dialog_fixture.h"
#include "engine/container_operations.h"
#include "support/plain_context.h"
#include "ui/dialogs/password_again.h"
#include "ui/tvx_encode_app.h"

namespace tvx::ui::testing {
namespace {

const QString kForty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");

class PasswordsTest : public DialogTest {
 protected:
  // A sealed container of the files `names`, made in the temporary folder.
  std::string Sealed(const std::vector<std::string>& names, const QString& password) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
      paths.push_back(dir_.File(names[i]));
      if (!std::filesystem::exists(paths.back())) WriteFile(paths.back(), PatternBytes(2000 + 100 * i, i + 3));
    }
    return MakeSealedContainer(paths, jobs::JobPassword(password));
  }

  // Encrypt mode with a.txt added, the output named and `password` typed.
  void ReadyToEncrypt(const QString& password, bool sealed) {
    WriteFile(dir_.File("a.txt"), PatternBytes(3000, 1));
    AddFiles({Q(dir_.File("a.txt"))});
    Control<QCheckBox>(kIdSealedCheckBox)->setChecked(sealed);
    Type(kIdOutputEdit, Q(dir_.File("out.code")));
    Control<QLineEdit>(kIdPasswordEdit)->setText(password);  // as an input method would put it
  }
};

// Decrypt mode takes a sealed container's long password whatever the encrypt mode's check box
// said; the preview lists the files and the decryption restores them.
TEST_F(PasswordsTest, ALongPasswordOpensItsSealedContainerInDecryptMode) {
  const std::string container = Sealed({"a.txt", "b.txt"}, kForty);
  Preview(container, kForty);
  EXPECT_EQ(Text(kIdPasswordEdit), kForty);
  EXPECT_TRUE(notes_.isEmpty()) << notes_.join(u' ').toStdString();
  ASSERT_EQ(List()->rowCount(), 2);
  EXPECT_EQ(List()->item(1, 0)->text(), QStringLiteral("b.txt"));

  std::filesystem::create_directory(dir_.path() / "out");
  Type(kIdOutputEdit, Q((dir_.path() / "out").string()));
  Click(kIdStartButton);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密成功！")});
  EXPECT_TRUE(ReadFile((dir_.path() / "out" / "b.txt").string()) == ReadFile(dir_.File("b.txt")));
}

// `tvxencode SEALED.code`, the 40-character password typed into the decrypt password box and
// 预览加密文件 pressed: the files are listed, and no note comes up.
TEST_F(PasswordsTest, AContainerOnTheCommandLinePreviewsWithALongPassword) {
  const std::string container = Sealed({"a.txt", "b.txt", "c.txt"}, kForty);
  dlg_ = CTVXEncodeApp({Q(container)}).CreateMainDialog();
  dlg_->show();
  QTest::keyClicks(Control<QLineEdit>(kIdPasswordEdit), kForty);
  Click(kIdRemoveOrPreviewButton);
  WaitIdle();
  EXPECT_TRUE(notes_.isEmpty()) << notes_.join(u' ').toStdString();
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{0, 1, 2}));
}

// A classic container answers a password longer than its key with the wrong-password note and
// the classic rule; a sealed one with the note alone.
TEST_F(PasswordsTest, AWrongLongPasswordOnAClassicContainerSaysTheClassicRule) {
  const std::string classic = MakeContainer({"a.txt"});
  Preview(classic, kForty);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密密码错误！\n经典格式只使用密码的前16个字节（16个字母或数字，或8个汉字）。")});
  notes_.clear();
  const std::string sealed = Sealed({"b.txt"}, QStringLiteral("secret"));
  Preview(sealed, kForty);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密密码错误！")});
}

// A password the classic format would not use whole is never cut: Start says so and encrypts
// nothing, for too many characters and for Chinese ones past 16 bytes alike. The sealed format
// takes them, and 8 Chinese characters fit the classic one.
TEST_F(PasswordsTest, StartRefusesAPasswordTheClassicFormatWouldNotUseWhole) {
  struct Case {
    const char* name;
    QString password;
    bool sealed;
    bool refused;
  };
  const Case cases[] = {
      {"twenty characters, classic", QStringLiteral("a-password-of-twenty"), false, true},
      {"nine Chinese characters, classic", QStringLiteral("一二三四五六七八九"), false, true},
      {"eight Chinese characters and a letter, classic", QStringLiteral("一二三四五六七八X"), false, true},
      {"eight Chinese characters, classic", QStringLiteral("一二三四五六七八"), false, false},
      {"sixteen letters, classic", QStringLiteral("abcdefghijklmnop"), false, false},
      {"forty characters, sealed", kForty, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset(new CTVXEncodeDlg);
    dlg_->show();
    notes_.clear();
    std::filesystem::remove(dir_.File("out.code"));
    ReadyToEncrypt(c.password, c.sealed);
    Click(kIdStartButton);
    WaitIdle();
    if (c.refused) {
      ASSERT_EQ(notes_.size(), 1);
      EXPECT_TRUE(notes_[0].startsWith(QStringLiteral("密码过长！"))) << notes_[0].toStdString();
      EXPECT_TRUE(notes_[0].contains(QStringLiteral("加固加密")));
      EXPECT_FALSE(std::filesystem::exists(dir_.File("out.code")));
    } else {
      EXPECT_EQ(notes_, QStringList{QStringLiteral("加密成功！")});
      std::vector<ListedEntry> entries;
      EXPECT_TRUE(ListContainer(tvx::testing::PlainContext(platform::RealFileSystem()), dir_.File("out.code"), jobs::JobPassword(c.password), &entries).ok());
    }
  }
}

// Encrypting asks for the password a second time; a different one, or none, encrypts nothing.
TEST_F(PasswordsTest, EncryptingAsksForThePasswordTwice) {
  ReadyToEncrypt(QStringLiteral("secret"), false);
  Retype(QStringLiteral("secert"));
  Click(kIdStartButton);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("两次输入的密码不一致，请重新输入！")});
  EXPECT_TRUE(dlg_->IsIdle());
  notes_.clear();
  Retype(std::nullopt);
  Click(kIdStartButton);
  EXPECT_TRUE(notes_.isEmpty());
  EXPECT_TRUE(dlg_->IsIdle());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.code")));
  Click(kIdStartButton);  // typed the same again
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("加密成功！")});

  // The prompt itself: in the style of the other prompts, masked, as long as the main box.
  PasswordAgain prompt;
  EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Talvix提示"));
  auto* box = prompt.findChild<QLineEdit*>(QString::number(kIdPasswordAgainEdit));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->echoMode(), QLineEdit::Password);
  EXPECT_EQ(box->maxLength(), 256);
  QTest::keyClicks(box, kForty);
  EXPECT_EQ(prompt.Password(), kForty);
  auto* ok = prompt.findChild<QPushButton*>(QString::number(kIdPasswordAgainOk));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_NE(prompt.findChild<QPushButton*>(QString::number(kIdPasswordAgainCancel)), nullptr);
}

}  // namespace
}  // namespace tvx::ui::testing
