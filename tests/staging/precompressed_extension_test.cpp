/*
 * Checks IsPrecompressedExtension. Only the text after the last dot of the last path part counts,
 * it is compared without regard to case, and it must be one of seventeen known types.
 */
#include <gtest/gtest.h>

#include "staging/zip_stream.h"

namespace tvx {
namespace {

TEST(IsPrecompressedExtension, ComparesTheLastExtensionInLowerCase) {
  struct Case {
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"photo.JPG", true},        {"a.tar.gz.RAR", true},   {"box.code", true},
      {"/home/u/x.7z", true},     {"clip.RmVb", true},      {"book.ebk", true},
      {"notes.txt", false},       {"README", false},        {"a.tgz", false},
      {"archive.zip.txt", false}, {"trailing.", false},     {"", false},
      {"dir.zip/file", false},    {"zip", false},
  };
  // "trailing." and "zip" have no extension to match, and "dir.zip/file" shows that a dot inside a
  // folder name is ignored.
  for (const Case& c : cases) EXPECT_EQ(IsPrecompressedExtension(c.name), c.expected) << c.name;
}

TEST(IsPrecompressedExtension, KnowsExactlySeventeenTypes) {
  const char* known[] = {"zip", "rar", "7z",  "cab", "mp3", "mp4", "rm",   "rmvb", "wmv",
                         "asf", "3gp", "avi", "m4v", "jpg", "gif", "code", "ebk"};
  for (const char* ext : known) EXPECT_TRUE(IsPrecompressedExtension(std::string("f.") + ext)) << ext;
  // Close relatives of known types are not on the list, such as jpeg beside jpg.
  for (const char* ext : {"jpeg", "png", "gz", "bz2", "xz", "mkv", "flac", "webm"}) {
    EXPECT_FALSE(IsPrecompressedExtension(std::string("f.") + ext)) << ext;
  }
}

}  // namespace
}  // namespace tvx
