// The converting stream in front of the terminal under a GB18030 locale.
#include "cli/system_text_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system_charset.h"

namespace tvx::cli {
namespace {

class SystemTextStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSystemCharset(platform::SystemCharset::kGb18030); }
  void TearDown() override { platform::SetSystemCharset(platform::SystemCharset::kUtf8); }

  // What reached the target once `write` has written through the stream and it was closed.
  template <typename Write>
  std::string Through(bool unbuffered, Write write) {
    std::FILE* target = std::tmpfile();
    OwnedStream stream = OpenSystemTextStream(target, unbuffered);
    EXPECT_TRUE(stream);
    write(stream.get());
    stream.reset();
    std::string out(256, '\0');
    std::rewind(target);
    out.resize(std::fread(out.data(), 1, out.size(), target));
    std::fclose(target);
    return out;
  }
};

TEST_F(SystemTextStreamTest, ConvertsWholeCharactersAlsoWhenWritesSplitThem) {
#ifdef _WIN32
  GTEST_SKIP() << "the console takes UTF-16 on Windows: no text is converted to a locale's character set there";
#else
  const std::string utf8 = "tvx: \xE6\x8A\xA5\xE5\x91\x8A.txt \xE2\x82\xAC\n";  // "报告.txt €"
  const std::string gb = "tvx: \xB1\xA8\xB8\xE6.txt \xA2\xE3\n";
  for (const bool unbuffered : {false, true}) {
    EXPECT_EQ(Through(unbuffered, [&](std::FILE* s) { std::fputs(utf8.c_str(), s); }), gb);
    // One byte at a time: every character arrives in pieces.
    EXPECT_EQ(Through(unbuffered, [&](std::FILE* s) {
                for (char c : utf8) {
                  std::fputc(c, s);
                  std::fflush(s);
                }
              }),
              gb);
  }
#endif
}

TEST_F(SystemTextStreamTest, WritesAQuestionMarkForBytesThatAreNoText) {
#ifdef _WIN32
  GTEST_SKIP() << "the console takes UTF-16 on Windows: no text is converted to a locale's character set there";
#else
  // A stray continuation byte, a lead byte cut off by the end, an invalid lead byte.
  EXPECT_EQ(Through(true, [](std::FILE* s) { std::fputs("a\x80z\xFF", s); }), "a?z?");
  EXPECT_EQ(Through(true, [](std::FILE* s) { std::fputs("end \xE6\x8A", s); }), "end ??");
#endif
}

TEST(SystemTextStreamUtf8Test, IsNotMadeUnderUtf8) {
  EXPECT_FALSE(OpenSystemTextStream(stdout, false));
}

}  // namespace
}  // namespace tvx::cli
