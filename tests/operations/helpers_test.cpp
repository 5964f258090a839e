// The field-fitting and percentage helpers the operations share.
#include <gtest/gtest.h>

#include "engine/classic/field_fit.h"
#include "engine/progress_counter.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

TEST(FieldFitTest, ShortTextIsUnchanged) {
  EXPECT_EQ(FitNameField("a.txt", 256), "a.txt");
  EXPECT_EQ(FitPathField(std::string(256, 'p'), 256), std::string(256, 'p'));
}

TEST(FieldFitTest, NamesKeepTheirExtensionAndWholeCharacters) {
  std::string wide = Narrow("文");  // two bytes
  std::string four = Narrow("ä");   // four bytes
  ASSERT_EQ(wide.size(), 2u);
  ASSERT_EQ(four.size(), 4u);
  struct Case {
    std::string name;
    std::size_t width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abcdefghijklmnop.txt", 16, "abcdefghijkl.txt"},
      {"x" + wide + wide + wide + wide + wide + wide + wide + wide + ".doc", 16,
       "x" + wide + wide + wide + wide + wide + ".doc"},  // a 2-byte character is not split
      {four + four + four + four + four + ".md", 16, four + four + four + ".md"},
      {"no-extension-at-all", 5, "no-ex"},
      {".hiddenfilename", 6, ".hidde"},                                      // a leading dot is no extension
      {"name." + std::string(40, 'e'), 20, "name." + std::string(15, 'e')},  // too long to be an extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fitted = FitNameField(c.name, c.width);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_LE(fitted.size(), c.width);
  }
}

TEST(FieldFitTest, PathsKeepTheirTailFromACharacterBoundary) {
  std::string wide = Narrow("目录");
  std::string path = "/" + wide + wide + wide + "/file.txt";  // 1 + 12 + 9 bytes
  EXPECT_EQ(FitPathField(path, 16), "..." + wide + "/file.txt");
  EXPECT_EQ(FitPathField(path, 15), "..." + Narrow("录") + "/file.txt");
  EXPECT_EQ(FitPathField(path, 14), "..." + Narrow("录") + "/file.txt");  // no room for half a character
  EXPECT_EQ(FitPathField(path, 13), ".../file.txt");
  // Room for an odd number of bytes: the tail still starts with a whole character.
  std::string many;
  for (int i = 0; i < 200; ++i) many += wide;
  std::string fitted = FitPathField(many, 256);
  EXPECT_EQ(fitted.size(), 255u);
  EXPECT_TRUE(many.ends_with(fitted.substr(3)));
  EXPECT_EQ(fitted.substr(3, 2), Narrow("目"));
}

TEST(PercentageTest, NeverDividesByZeroNorExceedsOneHundred) {
  struct Case {
    __int128 handled, total;
    std::int32_t expected;
  };
  const __int128 big = static_cast<__int128>(1) << 100;
  for (const Case& c : {Case{0, 0, 100}, Case{5, 0, 100}, Case{5, -3, 100}, Case{0, 10, 0}, Case{1, 3, 33},
                        Case{299, 300, 99}, Case{300, 300, 100}, Case{900, 300, 100}, Case{big / 2, big, 50}}) {
    EXPECT_EQ(Percentage(c.handled, c.total), c.expected);
  }
}

}  // namespace
}  // namespace tvx::testing
