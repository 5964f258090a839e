// The test vectors in docs/vectors: each container gives the outcome its line names, the good
// ones restore exactly the listed entries, and the others write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/container_operations.h"
#include "operations_fixture.h"
#include "reference_cipher.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// Gives the reference SHA-256 of the bytes as lowercase hex, high nibble first, two digits per
// byte; a byte 0x3a becomes "3a".
std::string Sha256Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : reference::Sha256(bytes)) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Splits a manifest line at tabs; getline keeps an empty field between two tabs but drops one
// after a trailing tab.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// Maps a result to the words the manifest's third column uses; kinds without their own case fall
// back to ResultKindName.
const char* OutcomeOf(ResultKind kind) {
  switch (kind) {
    case ResultKind::kOk: return "ok";
    case ResultKind::kWrongPassword: return "wrong password";
    case ResultKind::kDamaged: return "damaged";
    case ResultKind::kUnsupported: return "unsupported";
    case ResultKind::kDevelopmentLayout: return "development layout";
    default: return ResultKindName(kind);
  }
}

class SealedVectorsTest : public OperationsTest {};

TEST_F(SealedVectorsTest, EveryVectorGivesItsOutcome) {
  const fs::path folder = TVX_VECTORS_DIR;
  std::ifstream manifest(folder / "vectors.tsv");
  ASSERT_TRUE(manifest.good());
  int checked = 0;
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    // The columns are the container file, its password, the expected outcome, then one column per
    // listed entry.
    ASSERT_GE(f.size(), 3u) << line;
    SCOPED_TRACE(f[0] + " / " + f[2]);
    const std::string container = Narrow((folder / f[0]).string());
    const std::string password = Narrow(f[1]);
    // Each line gets its own fresh folder, numbered by checked, so the emptiness check sees only
    // this vector's writes.
    const fs::path out = dir.path() / ("out" + std::to_string(checked++));
    fs::create_directory(out);

    std::vector<ListedEntry> listed;
    const Result list = ListContainer(Context(), container, password, &listed);
    // Decryption runs even when listing failed; its outcome alone is matched against the manifest.
    const Result decrypt = DecryptContainer(Context(), container, Narrow(out.string()), password, {}, nullptr);
    EXPECT_STREQ(OutcomeOf(decrypt.kind()), f[2].c_str());
    if (f[2] != "ok") {
      EXPECT_TRUE(fs::is_empty(out));
      continue;
    }
    ASSERT_EQ(list, Result());
    ASSERT_EQ(listed.size(), f.size() - 3);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const std::string& expected = f[i + 3];
      // A column ending in '/' names a folder; any other is "path:size:hex digest", rebuilt from
      // the restored file and compared whole.
      if (expected.back() == '/') {
        EXPECT_TRUE(listed[i].folder);
        EXPECT_EQ(listed[i].name.utf8() + "/", expected);
        EXPECT_TRUE(fs::is_directory(out / Utf8Path(expected)));
        continue;
      }
      const std::size_t colon = expected.find(':');
      const std::string path = expected.substr(0, colon);
      const std::string bytes = ReadFile(Utf8String(out / Utf8Path(path)));
      EXPECT_EQ(listed[i].name.utf8(), path);
      EXPECT_EQ(path + ":" + std::to_string(bytes.size()) + ":" + Sha256Hex(bytes), expected);
    }
  }
  // checked counts every line that is not blank or a comment, so a short or unreadable manifest
  // fails here.
  EXPECT_GE(checked, 21);
}

}  // namespace
}  // namespace tvx::testing
