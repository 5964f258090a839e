// Stands in for the zip step until staging/ is built: an "archive" is a tag followed by the
// file's bytes, created exclusively like the real one.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/file_system.h"
#include "staging/zip_staging.h"

namespace tvx {
namespace {
// Every staged archive begins with this tag, and ExtractStagedZip refuses any file that does not.
constexpr char kTag[] = "FAKEZIP1";
// The tag's length without its terminating NUL, so eight bytes are written and compared.
constexpr std::size_t kTagSize = sizeof kTag - 1;

// Copies in 4096-byte chunks until a read returns 0 (true); a negative read or a failed write ends
// it with false.
bool Copy(platform::File& from, platform::File& to) {
  char buffer[4096];
  for (;;) {
    std::int64_t n = from.Read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!to.Write(buffer, static_cast<std::size_t>(n))) return false;
  }
}
}  // namespace

// Compares the text after the last dot, lowercased, with the list: "Movie.MP4" gives "mp4" and
// true, a name with no dot gives false.
bool IsPrecompressedExtension(std::string_view name) {
  static const std::array<std::string_view, 17> kTypes = {"zip", "rar", "7z",  "cab", "mp3", "mp4",
                                                          "rm",  "rmvb", "wmv", "asf", "3gp", "avi",
                                                          "m4v", "jpg", "gif", "code", "ebk"};
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto dot = lower.rfind('.');
  if (dot == std::string::npos) return false;
  return std::find(kTypes.begin(), kTypes.end(), lower.substr(dot + 1)) != kTypes.end();
}

bool StageFileAsZip(const std::string& sourcePath, const std::string& archivePath, std::int64_t* sourceSize,
                    std::int64_t* archiveSize, std::string* archivePathWritten) {
  auto source = platform::Fs().OpenForRead(sourcePath);
  if (!source) return false;
  *sourceSize = source->Size();
  std::string path = archivePath;
  std::unique_ptr<platform::File> out;
  // Tries archivePath, then archivePath.1 up to archivePath.9; CreateNew fails on an existing
  // file, so none is overwritten, and ten failures return false.
  for (int i = 0; !out && i < 10; ++i) {
    path = i == 0 ? archivePath : archivePath + "." + std::to_string(i);
    out = platform::Fs().CreateNew(path);
  }
  if (!out) return false;
  // The tag goes first, then the source's bytes; a write, copy or close failure removes the
  // partial archive.
  bool ok = out->Write(kTag, kTagSize) && Copy(*source, *out) && out->Close();
  if (!ok) {
    // Closes the output before removing its path.
    out.reset();
    platform::Fs().Remove(path);
    return false;
  }
  *archiveSize = static_cast<std::int64_t>(kTagSize) + *sourceSize;
  *archivePathWritten = path;
  return true;
}

bool ExtractStagedZip(const std::string& archivePath, const std::string& outputPath) {
  auto in = platform::Fs().OpenForRead(archivePath);
  if (!in) return false;
  char tag[kTagSize];
  // A short read or a different tag rejects the file before any output is created.
  if (in->Read(tag, kTagSize) != static_cast<std::int64_t>(kTagSize) || std::string(tag, kTagSize) != kTag) {
    return false;
  }
  // Everything after the tag is copied out as the file's bytes.
  auto out = platform::Fs().Create(outputPath);
  return out && Copy(*in, *out) && out->Close();
}

}  // namespace tvx
