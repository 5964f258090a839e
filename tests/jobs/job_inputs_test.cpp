/*
 * Checks the helpers that turn what the dialog holds into job inputs. MakeEncryptJob copies each
 * row's source path and time stamp in row order, together with the output path, the compression
 * mode and the trimmed password. ToNarrow and FromNarrow carry text to GB18030 and back. The disk
 * checks are tried on a temporary folder, on a file in it and on paths that do not exist.
 */
#include "jobs/job_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/disk_checks.h"
#include "support/temp_dir.h"

namespace tvx::jobs {
namespace {

TEST(MakeEncryptJobTest, CopiesPathsAndTimesInRowOrderAndTrimsThePassword) {
  const FileRowList rows = {
      {1, "a.txt", 10, 1368000000, "/src/a.txt"},
      {5, "b.bin", 0, 7, "/src/b.bin"},
  };
  // Leading spaces and the trailing tab are trimmed, while the inner space stays. Only the path
  // and time columns of each row are checked here.
  const EncryptJob job = MakeEncryptJob(QStringLiteral("  密码 pw\t"), "/out/x.code", CompressionMode::kZip, rows);
  ASSERT_EQ(job.sources.size(), 2u);
  EXPECT_EQ(job.sources[0].path, "/src/a.txt");
  EXPECT_EQ(job.sources[0].timeStamp, 1368000000u);
  EXPECT_EQ(job.sources[1].path, "/src/b.bin");
  EXPECT_EQ(job.sources[1].timeStamp, 7u);
  EXPECT_EQ(job.outputPath, "/out/x.code");
  EXPECT_EQ(job.compressionMode, CompressionMode::kZip);
  // The password is compared in narrow form, as ToNarrow gives it.
  EXPECT_EQ(job.password.narrow(), ToNarrow(QStringLiteral("密码 pw")));
}

TEST(NarrowTextTest, WideTextSurvivesTheRoundTripAndIsGb18030) {
  const QString text = QStringLiteral("加密文件 😀.txt");
  const std::string narrow = ToNarrow(text);
  EXPECT_EQ(narrow.substr(0, 4), std::string("\xBC\xD3\xC3\xDC"));  // 加密 in GBK
  EXPECT_EQ(FromNarrow(narrow), text);
  // A lone surrogate cannot be narrow; it is replaced rather than losing the whole text.
  const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
  const QString back = FromNarrow(ToNarrow(broken));
  // A size of 3 with 'a' and 'b' kept at the ends means the surrogate became exactly one
  // character.
  EXPECT_EQ(back.size(), 3);
  EXPECT_TRUE(back.startsWith(u'a') && back.endsWith(u'b')) << back.toStdString();
}

TEST(DiskChecksTest, FreeSpaceAndFolders) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("f"), "x");
  // A drive-letter path and an empty path both give the all-ones value. The next two checks show
  // that a real file gives a value below it.
  EXPECT_EQ(GetFreeDiskSpace("C:"), ~std::uint64_t{0});
  EXPECT_EQ(GetFreeDiskSpace(""), ~std::uint64_t{0});
  const std::uint64_t free = GetFreeDiskSpace(dir.File("f"));
  EXPECT_GT(free, 0u);
  EXPECT_LT(free, ~std::uint64_t{0});

  EXPECT_TRUE(IsExistingFolder(QString::fromStdString(dir.path().string())));
  EXPECT_FALSE(IsExistingFolder(QString::fromStdString(dir.File("f"))));
  EXPECT_FALSE(IsExistingFolder(QString::fromStdString(dir.File("missing"))));
  EXPECT_FALSE(IsExistingFolder(QString()));
}

}  // namespace
}  // namespace tvx::jobs
