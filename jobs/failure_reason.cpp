/*
 * Turns an engine result into the dialog's Chinese sentence: a wording chosen by the result's
 * kind, usually naming the quoted file, then the platform error's wording after a full-width colon
 * when there is one. ErrorReason supplies that second part, and FailureReason joins the two.
 */
#include "jobs/failure_reason.h"

#include "jobs/job_inputs.h"

namespace tvx::jobs {
namespace {

// Returns an empty string for kOk, so FailureReason then adds no colon and no second part.
QString ErrorReason(platform::Error error) {
  switch (error) {
    case platform::Error::kOk: return QString();
    case platform::Error::kNotFound: return QStringLiteral("文件或文件夹不存在");
    case platform::Error::kPermission: return QStringLiteral("没有访问权限");
    case platform::Error::kExists: return QStringLiteral("文件已存在");
    case platform::Error::kNoSpace: return QStringLiteral("磁盘空间不足");
    case platform::Error::kIsDirectory: return QStringLiteral("这是一个文件夹");
    case platform::Error::kBadName: return QStringLiteral("路径不是有效的文字");
    case platform::Error::kNameTooLong: return QStringLiteral("文件名过长");
    case platform::Error::kReadOnly: return QStringLiteral("磁盘是只读的");
    case platform::Error::kInUse: return QStringLiteral("文件正被另一个程序使用");
    case platform::Error::kLink: return QStringLiteral("路径上是一个链接，不会跟随它");
    case platform::Error::kNotRegular: return QStringLiteral("不是普通文件");
    case platform::Error::kIo: return QStringLiteral("读写出错");
    case platform::Error::kDeviceName: return QStringLiteral("Windows 将这个名称留给设备");
    case platform::Error::kUnsupported: return QStringLiteral("文件系统不支持此操作");
  }
  // Reached only for a value outside the listed cases; empty, so no reason is appended.
  return QString();
}

}  // namespace

QString FailureReason(const Result& result) {
  // The result's path is narrow text, widened by FromNarrow and wrapped in Chinese quotation
  // marks; it is built even for kinds whose wording leaves it out.
  const QString file = QStringLiteral("“%1”").arg(FromNarrow(result.path()));
  QString text;
  switch (result.kind()) {
    case ResultKind::kOk:
    // Returns before the platform error is read, so these two kinds give an empty string whatever
    // error they carry.
    case ResultKind::kCancelled: return QString();
    case ResultKind::kNotContainer: text = file + QStringLiteral("不是TVXEncode加密文件"); break;
    case ResultKind::kLegacyFormat: text = file + QStringLiteral("是2.x版本的加密文件"); break;
    case ResultKind::kWrongPassword: text = QStringLiteral("密码错误"); break;
    case ResultKind::kDamaged: text = file + QStringLiteral("已损坏"); break;
    case ResultKind::kCannotRead: text = QStringLiteral("无法读取") + file; break;
    case ResultKind::kCannotCreate: text = QStringLiteral("无法创建") + file; break;
    case ResultKind::kCannotWrite: text = QStringLiteral("无法写入") + file; break;
    case ResultKind::kSourceChanged: text = file + QStringLiteral("在加密过程中被修改"); break;
    case ResultKind::kTooLarge:
      // With an empty path, the kind gets a wording of its own rather than empty quotation marks.
      text = result.path().empty() ? QStringLiteral("文件太大，无法放入加密文件") : file + QStringLiteral("太大，无法放入加密文件");
      break;
    case ResultKind::kOutputIsInput: text = QStringLiteral("生成文件") + file + QStringLiteral("也是要读取的文件"); break;
    case ResultKind::kBadName: text = file + QStringLiteral("不是可用的文件名"); break;
    case ResultKind::kNameNotStorable:
      text = file + QStringLiteral("的名称无法存入加固加密文件（名称须为不含“:”和“\\”的 UTF-8 文字）");
      break;
    case ResultKind::kNoSuchEntry: text = file + QStringLiteral("中没有所选的文件"); break;
    case ResultKind::kInUse: text = QStringLiteral("加密文件") + file + QStringLiteral("正被另一个程序使用"); break;
    case ResultKind::kWriteProtected:
      text = QStringLiteral("加密文件") + file + QStringLiteral("是只读的（写保护），未做更改");
      break;
    case ResultKind::kUnsupported:
      text = file + QStringLiteral("是更新版本的加固加密文件，或要求的密钥推导开销过高，未打开");
      break;
    case ResultKind::kDevelopmentLayout:
      text = file + QStringLiteral("是开发版本所写的旧布局加固加密文件，此版本不能打开，未打开");
      break;
  }
  const QString reason = ErrorReason(result.reason());
  // Example: kCannotRead on path a.txt with kPermission gives 无法读取“a.txt”：没有访问权限; with kOk as the
  // error, only 无法读取“a.txt”.
  return reason.isEmpty() ? text : text + QStringLiteral("：") + reason;
}

}  // namespace tvx::jobs
