// The absolute form of a path named on the command line.
#include "cli/source_files.h"

#include <gtest/gtest.h>

namespace tvx::cli {
namespace {

#ifndef _WIN32
// Paths already spelled as their absolute form are taken as they are; every other spelling is
// resolved, below the current folder where relative. Both must give the same form of a path.
TEST(AbsoluteTest, ResolvesSpellingAndJoinsRelativePaths) {
  const struct {
    const char* current;
    const char* given;
    const char* absolute;
  } cases[] = {
      {"/w", "/tmp/a/f.bin", "/tmp/a/f.bin"},
      {"/w", "/tmp/\xE4\xB8\xAD/\xFF.bin", "/tmp/\xE4\xB8\xAD/\xFF.bin"},  // bytes kept, valid or not
      {"/w", "/tmp/...", "/tmp/..."},
      {"/w", "/tmp/.hidden", "/tmp/.hidden"},
      {"/w", "/tmp//a", "/tmp/a"},
      {"/w", "/tmp/./a", "/tmp/a"},
      {"/w", "/tmp/b/../a", "/tmp/a"},
      {"/w", "/tmp/a/", "/tmp/a"},
      {"/w", "/tmp/a/.", "/tmp/a"},
      {"/w", "/tmp/a/..", "/tmp"},
      {"/w", "/", "/"},
      {"/w/sub", "f.bin", "/w/sub/f.bin"},
      {"/w/sub", "d/f.bin", "/w/sub/d/f.bin"},
      {"/w/sub", "./f.bin", "/w/sub/f.bin"},
      {"/w/sub", "../f.bin", "/w/f.bin"},
      {"/w/sub", "d/", "/w/sub/d"},
      {"/w/sub", ".", "/w/sub"},
      {"/w/sub", "..", "/w"},
      {"/", "f.bin", "/f.bin"},
      {"/w//sub/", "f.bin", "/w/sub/f.bin"},
      {"/w/./sub", "f.bin", "/w/sub/f.bin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Absolute(c.current, c.given), c.absolute) << c.current << " + " << c.given;
  }
}
#endif

}  // namespace
}  // namespace tvx::cli
