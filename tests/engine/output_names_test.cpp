// The file names a decryption run gives its entries: unique within the run, within the file
// system's limit, extension kept, and never stuck on names that are not valid narrow text.
#include "engine/output/names.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/system_charset.h"

namespace tvx {
namespace {

TEST(OutputNames, EveryRepeatGetsANameOfItsOwn) {
  const std::string invalid = "bad\x81.txt";  // a lead byte without its trail: not GB18030
  ASSERT_FALSE(platform::NarrowToUtf8(invalid));
  struct Case {
    std::string name;
    std::vector<std::string> given;
  };
  const Case cases[] = {
      {"same.txt", {"same.txt", "same (1).txt", "same (2).txt"}},
      {"noext", {"noext", "noext (1)", "noext (2)"}},
      {".hidden", {".hidden", ".hidden (1)", ".hidden (2)"}},
      {invalid, {invalid, "bad\x81 (1).txt", "bad\x81 (2).txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputNames names;
    std::vector<std::string> given;
    for (std::size_t k = 0; k < c.given.size(); ++k) given.push_back(names.Next(c.name));
    EXPECT_EQ(given, c.given);
  }
}

TEST(OutputNames, ALongNameIsCutOnACharacterBoundaryKeepingItsExtension) {
  std::string utf8;
  for (int i = 0; i < 300; ++i) utf8 += "名";  // too long however the system counts
  const std::string name = platform::Utf8ToNarrow(utf8 + ".pdf").value();
  OutputNames names;
  std::set<std::string> seen;
  for (int k = 0; k < 12; ++k) {
    NameChange change = NameChange::kNone;
    const std::string given = names.Next(name, &change);
    const std::string shown = platform::NarrowToUtf8(given).value();
    EXPECT_LE(platform::FileNameLength(shown), kMaxFileNameLength);
    EXPECT_TRUE(shown.ends_with(k == 0 ? "名.pdf" : ").pdf")) << shown;
    EXPECT_EQ(change, k == 0 ? NameChange::kShortened : NameChange::kMadeUnique);
    EXPECT_TRUE(seen.insert(given).second) << shown;
  }
}

// A sealed encrypt gives out its top-level names in UTF-8: each is the narrow run's name in UTF-8,
// shortened and numbered alike, so no container changes by the text it was fitted in.
TEST(OutputNames, TheUtf8RunGivesTheNarrowRunsNamesInUtf8) {
  std::string longThai;
  for (int i = 0; i < 200; ++i) longThai += "ก";
  const std::string names[] = {"a.txt", "a.txt", "🔐 ключ.txt", "🔐 ключ.txt", longThai + ".pdf", longThai + ".pdf",
                               "𠀀", "𠀀"};
  OutputNames narrowRun, utf8Run;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    NameChange narrowChange = NameChange::kNone, utf8Change = NameChange::kNone;
    const std::string narrow = narrowRun.Next(platform::Utf8ToNarrow(name).value(), &narrowChange);
    EXPECT_EQ(utf8Run.NextUtf8(name, &utf8Change), platform::NarrowToUtf8(narrow).value());
    EXPECT_EQ(utf8Change, narrowChange);
  }
}

// The limit is the file system's own count: bytes of the locale's character set, in which a
// character may take more room than in UTF-8 (bytes of UTF-8 on Windows). The name is cut no
// shorter than that count needs.
TEST(OutputNames, ALongNameFitsTheSystemsOwnCount) {
  struct Case {
    const char* what;
    const char* character;  // UTF-8
    platform::SystemCharset charset;
    std::size_t kept;  // characters of the stem that fit beside ".txt"
  } cases[] = {
#ifdef _WIN32
      {"Chinese", "名", platform::SystemCharset::kUtf8, 83},
      {"beyond the BMP", "\U0002000B", platform::SystemCharset::kUtf8, 62},
#else
      {"Chinese, UTF-8", "名", platform::SystemCharset::kUtf8, 83},
      {"Chinese, GB18030", "名", platform::SystemCharset::kGb18030, 125},
      {"Thai, UTF-8", "\u0E01", platform::SystemCharset::kUtf8, 83},
      {"Thai, GB18030 (4 bytes each)", "\u0E01", platform::SystemCharset::kGb18030, 62},
#endif
  };
  const platform::SystemCharset before = platform::CurrentSystemCharset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SetSystemCharset(c.charset);
    std::string stem;
    for (int i = 0; i < 400; ++i) stem += c.character;
    const std::string fitted = platform::NarrowToUtf8(FitFileName(platform::Utf8ToNarrow(stem + ".txt").value())).value();
    std::string expected;
    for (std::size_t i = 0; i < c.kept; ++i) expected += c.character;
    EXPECT_EQ(fitted, expected + ".txt");
    EXPECT_LE(platform::FileNameLength(fitted), kMaxFileNameLength);
    EXPECT_GT(platform::FileNameLength(c.character + fitted), kMaxFileNameLength);
  }
  platform::SetSystemCharset(before);
}

TEST(OutputNames, PathForDropsTheFolderPartAndRefusesNonNames) {
  OutputNames names;
  const std::string windows = "C:\\docs\\a.txt";
  const std::string out = platform::JoinPath("/out", "");
  EXPECT_EQ(names.PathFor("/out", "C:\\docs\\a.txt", windows), std::optional<std::string>(out + "a.txt"));
  EXPECT_EQ(names.PathFor("/out", "x/y:a.txt", windows), std::optional<std::string>(out + "a (1).txt"));
  for (const char* stored : {"", "dir\\", "..", "a/."}) EXPECT_FALSE(names.PathFor("/out", stored, windows)) << stored;
  for (const char* stored : {"", "dir/", "..", "a/."}) EXPECT_FALSE(names.PathFor("/out", stored, "/home/a")) << stored;
}

// Only Windows makes ":" and "\\" separators; a name packed here keeps them, except on Windows.
TEST(OutputNames, TheFileNameDependsOnWhereTheEntryWasPacked) {
  struct Case {
    const char* path;
    const char* name;
    const char* file;
  } cases[] = {
#ifdef _WIN32
      {"/home/u/a:b", "a:b", "b"},
      {"/home/u/x\\y.txt", "x\\y.txt", "y.txt"},
      {"", "dir/a:b", "b"},
      {"", "..\\..\\evil.txt", "evil.txt"},
      {"", "\\\\server\\share\\evil.txt", "evil.txt"},
#else
      {"/home/u/a:b", "a:b", "a:b"},
      {"/home/u/x\\y.txt", "x\\y.txt", "x\\y.txt"},
      {"...u/long/a:b", "a:b", "a:b"},        // a shortened path of this platform
      {"", "dir/a:b", "a:b"},                  // no path: only "/" separates
#endif
      {"C:\\docs\\a.txt", "d:\\a:b", "b"},  // a drive
      {"c:a.txt", "x\\a.txt", "a.txt"},
      {"\\\\server\\share\\b.txt", "s\\b.txt", "b.txt"},  // UNC
  };
  for (const Case& c : cases) EXPECT_EQ(StoredFileName(c.name, c.path), c.file) << c.path << " " << c.name;
}

}  // namespace
}  // namespace tvx
