// Writes the sealed format's test vectors (docs/vectors) anew: make_sealed_vectors FOLDER. Each
// run draws new salts, ids and nonces, so the files change but the table's contents stay true;
// it prints the table's lines for the good ones. Not run by the tests, which read what it wrote.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/sealed/encrypt.h"
#include "engine/sealed/reader.h"
#include "platform/narrow_text.h"
#include "support/memory_file_system.h"
#include "support/plain_context.h"

namespace {

using tvx::testing::MemoryFileSystem;

constexpr tvx::KdfCost kVectorCost{1, 1024};

// Paths are narrow text (GB18030), as every path the engine opens.
std::string N(const std::string& utf8) { return *tvx::platform::Utf8ToNarrow(utf8); }

std::string Seal(MemoryFileSystem& fs, const std::vector<std::string>& paths, bool compress,
                 const std::string& password) {
  std::vector<tvx::EncryptSource> sources;
  for (const std::string& path : paths) sources.push_back({path, 0});
  fs.Remove("/v.code");
  const tvx::Result sealed =
      tvx::EncryptSealed(tvx::testing::PlainContext(fs), sources, "/v.code", password, {compress, kVectorCost});
  if (!sealed.ok()) {
    std::cerr << "encrypt failed: " << tvx::ResultKindName(sealed.kind()) << " " << sealed.path() << "\n";
    std::exit(1);
  }
  return *fs.GetFile("/v.code");
}

// The entries of a container, as the reader finds them.
std::vector<tvx::SealedEntry> EntriesOf(const std::string& bytes, const std::string& password) {
  MemoryFileSystem fs;
  fs.SetFile("/c.code", bytes);
  tvx::SealedReader reader;
  std::vector<tvx::SealedEntry> entries;
  if (!reader.Open(fs, "/c.code", password).ok() || !reader.ReadDirectory(&entries).ok()) std::exit(1);
  return entries;
}

std::string Part(const std::string& bytes, std::int64_t from, std::int64_t to) {
  return bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) std::exit(1);
}

// The container of one stored entry cut after its first chunks (`kept`), with its record, prelude
// and directory sealed again to say so: everything agrees but the last chunk kept, which was not
// sealed as the last, so only its nonce can tell.
std::string CutAtChunk(const std::string& bytes, const std::string& password, const std::string& kept) {
  MemoryFileSystem fs;
  fs.SetFile("/c.code", bytes);
  tvx::SealedReader reader;
  std::vector<tvx::SealedEntry> entries;
  if (!reader.Open(fs, "/c.code", password).ok() || !reader.ReadDirectory(&entries).ok()) std::exit(1);
  tvx::SealedRecord record = entries[0].record;
  record.size = record.dataSize = kept.size() / tvx::kSealedChunkSealed * tvx::kSealedChunk;
  const std::vector<std::uint8_t> frame =
      tvx::SealRecordFrame(reader.keys(), reader.containerId(), reader.entryIds()[0], record);
  tvx::SealedPrelude prelude = reader.preludeFields();
  prelude.directoryOffset = tvx::kSealedPreludeSize + frame.size() + kept.size();
  std::uint8_t head[tvx::kSealedPreludeSize];
  tvx::EncodePrelude(prelude, head);
  const std::vector<std::uint8_t> directory = tvx::SealDirectoryFrame(reader.keys(), head, reader.entryIds());
  return std::string(head, head + sizeof head) + std::string(frame.begin(), frame.end()) + kept +
         std::string(directory.begin(), directory.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sealed_vectors FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::string password = "password";

  MemoryFileSystem fs;
  fs.SetFile("/hello.txt", "Hello, world!\n");
  fs.SetFile("/empty.txt", "");
  const std::string simple = Seal(fs, {"/hello.txt", "/empty.txt"}, false, password);
  Write(folder, "simple.code", simple);

  fs.CreateDirectory(N("/文件夹"));
  fs.CreateDirectory(N("/文件夹/子"));
  std::string repeated;
  while (repeated.size() < 90000) repeated += "重复的文字，一遍又一遍。";
  repeated.resize(90000);
  fs.SetFile(N("/文件夹/重复.txt"), repeated);
  fs.SetFile(N("/文件夹/子/问候.txt"), "你好");
  Write(folder, "tree.code", Seal(fs, {N("/文件夹")}, true, N("密码")));

  std::string longPassword;
  for (int i = 0; i < 256; ++i) longPassword += "长";
  Write(folder, "long-password.code", Seal(fs, {"/hello.txt"}, false, N(longPassword)));

  // Three chunks: two whole ones and a short last one.
  std::string pattern;
  for (std::size_t i = 0; pattern.size() < 2 * tvx::kSealedChunk + 100; ++i) {
    pattern.push_back(static_cast<char>((i * 7919 + i / 251) & 0xFF));
  }
  fs.SetFile("/chunks.bin", pattern);
  const std::string chunks = Seal(fs, {"/chunks.bin"}, false, password);
  Write(folder, "chunks.code", chunks);

  const std::vector<tvx::SealedEntry> s = EntriesOf(simple, password);
  const std::string head = Part(simple, 0, s[0].offset);
  const std::string first = Part(simple, s[0].offset, s[0].end());
  const std::string second = Part(simple, s[1].offset, s[1].end());
  const std::string directory = Part(simple, s[1].end(), static_cast<std::int64_t>(simple.size()));
  auto changed = [](std::string bytes, std::int64_t at) {
    bytes[static_cast<std::size_t>(at)] ^= 0x01;
    return bytes;
  };
  Write(folder, "damaged-data.code", changed(simple, s[0].end() - 1));
  Write(folder, "damaged-record.code", changed(simple, s[1].offset + 60));
  Write(folder, "damaged-directory.code", changed(simple, static_cast<std::int64_t>(simple.size()) - 1));
  Write(folder, "directory-moved.code", changed(simple, 84));
  Write(folder, "truncated.code", simple.substr(0, simple.size() - 10));
  Write(folder, "reordered.code", head + second + first + directory);
  Write(folder, "entry-repeated.code", head + first + second + second + directory);
  Write(folder, "entry-removed.code", head + first + directory);
  Write(folder, "bytes-after.code", simple + "bytes after the directory");
  std::string hostile = simple;
  hostile[19] = static_cast<char>(0x40);  // memory in KiB: 0x40000000, 4 TiB
  Write(folder, "hostile-cost.code", hostile);
  std::string firstLayout = simple;
  firstLayout[8] = 1;
  Write(folder, "first-layout.code", firstLayout);

  const tvx::SealedEntry c = EntriesOf(chunks, password)[0];
  const std::int64_t whole = static_cast<std::int64_t>(tvx::kSealedChunkSealed);
  const std::string c0 = Part(chunks, c.streamOffset, c.streamOffset + whole);
  const std::string c1 = Part(chunks, c.streamOffset + whole, c.streamOffset + 2 * whole);
  const std::string before = Part(chunks, 0, c.streamOffset);
  const std::string after = Part(chunks, c.streamOffset + 2 * whole, static_cast<std::int64_t>(chunks.size()));
  Write(folder, "chunks-swapped.code", before + c1 + c0 + after);
  Write(folder, "chunk-repeated.code", before + c0 + c0 + after);
  Write(folder, "chunk-dropped.code", before + c0 + after);
  Write(folder, "cut-at-chunk.code", CutAtChunk(chunks, password, c0 + c1));
  return 0;
}
