/*
 * Tests a password against the container formats. The classic format's test counts the bytes of
 * the password's narrow form, as the jobs produce it. Other formats compare the password's
 * character count with the container's own limit. The note and tool tip texts state the same
 * limits to the user.
 */
#include "ui/password_rules.h"

#include "engine/sealed/format.h"
#include "jobs/job_inputs.h"

namespace tvx::ui {
namespace {

// The classic key holds this many bytes of the narrow password and nothing after them.
constexpr std::size_t kClassicPasswordBytes = 16;

}  // namespace

int PasswordBoxLength() { return static_cast<int>(kMaxSealedPasswordCharacters); }

bool FitsClassicFormat(const QString& password) {
  // Counts bytes, not characters: sixteen letters fit, and so do eight characters that take two
  // bytes each.
  return jobs::JobPassword(password).narrow().size() <= kClassicPasswordBytes;
}

bool TakesWholePassword(const ContainerTraits& traits, const QString& password) {
  // E.g. a 20-character password: not classic, so it is taken whole only when the format allows
  // more than 16 and at least 20 characters.
  if (FitsClassicFormat(password)) return true;
  return traits.maxPasswordCharacters > kClassicPasswordBytes &&
         static_cast<std::size_t>(password.size()) <= traits.maxPasswordCharacters;
}

QString ClassicPasswordRule() {
  return QStringLiteral("经典格式只使用密码的前16个字节（16个字母或数字，或8个汉字）。");
}

QString ClassicPasswordTooLongNote() {
  return QStringLiteral("密码过长！") + ClassicPasswordRule() +
         QStringLiteral("请缩短密码，或勾选“加固加密”，它使用整个密码（最多256个字符）。");
}

QString PasswordToolTip() {
  return QStringLiteral("经典格式最多使用16个字节（16个字母或数字，或8个汉字）；加固加密使用整个密码，最多256个字符。");
}

}  // namespace tvx::ui
