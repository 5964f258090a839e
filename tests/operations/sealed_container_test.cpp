// The sealed format through the engine: round trips of every shape, listing, delete that keeps
// the other entries' bytes, and a table of damaged containers, none of which may give out a file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "engine/container.h"
#include "engine/container_operations.h"
#include "engine/sealed/encrypt.h"
#include "engine/sealed/format.h"
#include "platform/path.h"
#include "engine/sealed/operations.h"
#include "engine/sealed/reader.h"
#include "counted_opens.h"
#include "operations_fixture.h"
#include "permissions_at_first_write.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// Cheap enough for hundreds of openings; one test below uses the default.
constexpr KdfCost kCheapCost{1, 8};

class SealedContainerTest : public OperationsTest {
 protected:
  std::string Seal(const std::vector<std::string>& paths, bool compress = false, const std::string& name = "box.code",
                   const std::string& password = kPassword) {
    std::vector<EncryptSource> sources;
    for (const std::string& path : paths) sources.push_back({path, 0});
    const std::string out = PathOf(name);
    EXPECT_EQ(EncryptSealed(Context(), sources, out, password, {compress, kCheapCost}), Result());
    return out;
  }

  std::string Folder(const std::string& utf8Name) {
    fs::create_directories(Utf8Path(dir.File(utf8Name)));
    return PathOf(utf8Name);
  }

  Result Decrypt(const std::string& container, const std::string& folder, const std::vector<std::int32_t>& selection = {},
                 DecryptReport* report = nullptr, const std::string& password = kPassword) {
    return DecryptContainer(Context(), container, folder, password, selection, report);
  }
};

TEST_F(SealedContainerTest, RoundTripsFilesOfEveryLengthStoredAndCompressed) {
  const std::size_t lengths[] = {0, 1, kSealedChunk - 1, kSealedChunk, kSealedChunk + 1, 3 * kSealedChunk + 7};
  for (bool compress : {false, true}) {
    std::vector<std::string> paths;
    std::map<std::string, std::string> expected;
    for (std::size_t length : lengths) {
      std::string name = "f";
      name.append(std::to_string(length)).append(compress ? ".txt" : ".bin");
      // Text-like bytes are deflated; the pattern does not deflate and is stored: both kinds.
      const std::string bytes = length % 2 ? PatternBytes(length, 7) : std::string(length, 'a');
      paths.push_back(MakeFile(name, bytes));
      expected[name] = bytes;
    }
    const std::string out = Folder(compress ? "out-z" : "out");
    const std::string container = Seal(paths, compress, compress ? "z.code" : "s.code");
    DecryptReport report;
    ASSERT_EQ(Decrypt(container, out, {}, &report), Result()) << compress;
    EXPECT_EQ(report.written, static_cast<std::int32_t>(std::size(lengths)));
    EXPECT_EQ(FilesBelow(dir.File(compress ? "out-z" : "out")), expected) << compress;
  }
}

// Every file, named or found in a folder, is opened once, when it is packed; one that is there
// but will not open then fails the run by its name, and no container is left.
TEST_F(SealedContainerTest, EachFileIsOpenedOnceAndOneThatWillNotOpenFailsTheRun) {
  const std::string a = MakeFile("a.txt", "named");
  const std::string tree = Folder("tree");
  const std::string inner = MakeFile("tree/inner.bin", PatternBytes(5000));
  CountedOpensFileSystem fs(platform::RealFileSystem());
  const std::string out = PathOf("box.code");
  ASSERT_EQ(EncryptSealed(Context(fs, NoProgress()), {{a, 0}, {tree, 0}}, out, kPassword, {false, kCheapCost}),
            Result());
  EXPECT_EQ(fs.opens[a], 1);
  EXPECT_EQ(fs.opens[inner], 1);

  for (const std::string& refused : {a, inner}) {
    SCOPED_TRACE(refused);
    fs::remove(Utf8Path(Utf8(out)));
    fs.refused = {refused};
    EXPECT_EQ(EncryptSealed(Context(fs, NoProgress()), {{a, 0}, {tree, 0}}, out, kPassword, {false, kCheapCost}),
              Result::Failure(ResultKind::kCannotRead, refused, platform::Error::kPermission));
    EXPECT_FALSE(FileExists(out));
  }
}

TEST_F(SealedContainerTest, CompressedDataThatDoNotDeflateAreStoredSoTheContainerIsNoLarger) {
  constexpr std::size_t kBlock = 256 * 1024;
  std::string text;
  for (int i = 0; text.size() < 5 * kBlock + 3; ++i) text += "row " + std::to_string(i) + ";\n";
  const struct {
    const char* what;
    std::string bytes;
    bool deflated;
  } cases[] = {
      {"noise", PatternBytes(5 * kBlock + 11, 3), false},
      // Deflated at first, until the noise makes the deflated form overtake the file.
      {"a start that deflates, then noise", std::string(kBlock / 64 + 160, '\0') + PatternBytes(64 * kBlock, 4), false},
      {"text over several blocks", text, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakeFile("data.txt", c.bytes);
    const std::string plain = Seal({path}, false, "plain.code");
    const std::string compressed = Seal({path}, true, "compressed.code");
    const auto plainSize = fs::file_size(Utf8Path(Utf8(plain)));
    const auto compressedSize = fs::file_size(Utf8Path(Utf8(compressed)));
    if (c.deflated) {
      EXPECT_LT(compressedSize, plainSize / 3);
    } else {
      EXPECT_EQ(compressedSize, plainSize);  // the same frames around the same stored stream
    }
    const std::string out = Folder("out");
    ASSERT_EQ(Decrypt(compressed, out), Result());
    EXPECT_TRUE(Contents(PathOf("out/data.txt")) == c.bytes);
    fs::remove_all(Utf8Path(dir.File("out")));
  }
}

TEST_F(SealedContainerTest, FoldersWithChineseNamesComeBackAsTheSameTree) {
  fs::create_directories(Utf8Path(dir.File("资料/子目录")));
  MakeFile("资料/说明.txt", "说明文字");
  MakeFile("资料/子目录/数据.bin", PatternBytes(5000));
  fs::create_directories(Utf8Path(dir.File("资料/空目录")));
#ifndef _WIN32
  fs::create_symlink(dir.File("资料/说明.txt"), dir.File("资料/链接"));
#endif
  const std::string single = MakeFile("单独.txt", "x");

  std::vector<EncryptSource> sources{{PathOf("资料"), 0}, {single, 0}};
  SealedEncryptReport notes;
  const std::string container = PathOf("tree.code");
  ASSERT_EQ(EncryptSealed(Context(), sources, container, kPassword, {true, kCheapCost}, &notes), Result());
#ifndef _WIN32
  EXPECT_EQ(notes.skippedLinks, std::vector<std::string>{PathOf("资料/链接")});
#endif

  std::vector<ListedEntry> listed;
  ASSERT_EQ(ListContainer(Context(), container, kPassword, &listed), Result());
  std::vector<std::string> names;
  for (const ListedEntry& entry : listed) names.push_back(entry.name.utf8() + (entry.folder ? "/" : ""));
  // Depth first, each folder in the byte order of its names' narrow text.
  EXPECT_EQ(names, (std::vector<std::string>{"资料/", "资料/空目录/", "资料/说明.txt", "资料/子目录/",
                                             "资料/子目录/数据.bin", "单独.txt"}));

  const std::string out = Folder("out");
  ASSERT_EQ(Decrypt(container, out), Result());
  EXPECT_EQ(FilesBelow(dir.File("out")), (std::map<std::string, std::string>{{"资料/说明.txt", "说明文字"},
                                                                       {"资料/子目录/数据.bin", PatternBytes(5000)},
                                                                       {"单独.txt", "x"}}));
  EXPECT_TRUE(fs::is_directory(Utf8Path(dir.File("out/资料/空目录"))));
  EXPECT_FALSE(fs::exists(Utf8Path(dir.File("out/资料/链接"))));
}

// Until a restored file is whole it is private: another user on the machine cannot read the
// plaintext as it arrives. Finished, each file has the permissions it was packed with.
// Names beyond what GBK holds, typed or found in a folder, reach the listing, the test report and
// the streamed entry as the very bytes the record holds.
TEST_F(SealedContainerTest, NamesOfEveryScriptComeOutAsTheirOwnUtf8) {
  struct Typed {
    std::string file;  // on disk, UTF-8
    std::string name;  // as typed on the command line
  };
  const std::vector<Typed> typed = {
      {"🔐 ключ.txt", "🔐 ключ.txt"},  // emoji and Cyrillic
      {"รายงาน.txt", "รายงาน.txt"},      // Thai
      {"𠀀.bin", "𠀀.bin"},              // a character GB18030 holds only in four bytes
      {"plain.txt", "ตั้งชื่อ 🎉.txt"},   // stored under the typed name, not the narrow path's
  };
  std::vector<EncryptSource> sources;
  for (const Typed& t : typed) {
    WriteFile(dir.File(t.file), "of " + t.file);
    sources.push_back({PathOf(t.file), 0, Utf8Text(t.name)});
  }
  const std::string folder = Folder("ไฟล์");
  WriteFile(dir.File("ไฟล์/😀.txt"), "walked");
  sources.push_back({folder, 0});  // no typed name: the narrow one, converted once
  const std::string box = PathOf("box.code");
  ASSERT_EQ(EncryptSealed(Context(), sources, box, kPassword, {false, kCheapCost}), Result());
  const std::vector<std::string> expected = {typed[0].name, typed[1].name, typed[2].name, typed[3].name,
                                             "ไฟล์", "ไฟล์/😀.txt"};

  std::unique_ptr<Container> container;
  ASSERT_EQ(OpenContainer(Context(), box, kPassword, &container), Result());
  std::vector<ListedEntry> listed;
  ASSERT_EQ(container->List(&listed), Result());
  TestReport tested;
  ASSERT_EQ(container->Test(Selection::All(), &tested), Result());
  ASSERT_EQ(listed.size(), expected.size());
  ASSERT_EQ(tested.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(listed[i].name.utf8(), expected[i]);
    EXPECT_EQ(listed[i].path.utf8(), expected[i]);
    EXPECT_EQ(tested.entries[i].name.utf8(), expected[i]);
    if (listed[i].folder) continue;
    auto sink = platform::RealFileSystem().Create(PathOf("sink.bin"));
    ASSERT_TRUE(sink);
    StreamedEntry streamed;
    ASSERT_EQ(container->StreamEntry(static_cast<std::int32_t>(i), {*sink, "sink", PathOf("")}, &streamed), Result());
    EXPECT_EQ(streamed.name.utf8(), expected[i]);
  }
  // Restored under the same names, through the narrow paths the file system takes.
  ASSERT_EQ(Decrypt(box, Folder("out")), Result());
  EXPECT_EQ(FilesBelow(dir.File("out")), (std::map<std::string, std::string>{{typed[0].name, "of " + typed[0].file},
                                                                       {typed[1].name, "of " + typed[1].file},
                                                                       {typed[2].name, "of " + typed[2].file},
                                                                       {typed[3].name, "of " + typed[3].file},
                                                                       {"ไฟล์/😀.txt", "walked"}}));
}

TEST_F(SealedContainerTest, FilesHoldingPlaintextArePrivateUntilTheyAreWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are POSIX; on Windows a file takes its folder's access rights";
#else
  fs::create_directories(Utf8Path(dir.File("tree/sub")));
  const std::string loose = MakeFile("a.txt", PatternBytes(5000));
  const std::string inner = MakeFile("tree/sub/b.bin", PatternBytes(3 * kSealedChunk));
  ASSERT_EQ(chmod(Utf8(loose).c_str(), 0644), 0);
  ASSERT_EQ(chmod(Utf8(inner).c_str(), 0640), 0);
  const std::string container = Seal({loose, PathOf("tree")}, true);

  PermissionsAtFirstWrite watching;
  const std::string out = Folder("out");
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(watching, NoProgress()), container, out, kPassword, {}, &report), Result());
  EXPECT_EQ(FilesBelow(dir.File("out")), (std::map<std::string, std::string>{{"a.txt", PatternBytes(5000)},
                                                                       {"tree/sub/b.bin", PatternBytes(3 * kSealedChunk)}}));
  ASSERT_EQ(watching.seen.size(), 2u);
  for (const auto& [path, permissions] : watching.seen) EXPECT_EQ(permissions, 0600u) << path;
  EXPECT_EQ(platform::RealFileSystem().Stat(PathOf("out/a.txt"))->permissions, 0644u);
  EXPECT_EQ(platform::RealFileSystem().Stat(PathOf("out/tree/sub/b.bin"))->permissions, 0640u);
#endif
}

TEST_F(SealedContainerTest, TheDefaultCostWritesAContainerThatOpens) {
  std::vector<EncryptSource> sources{{MakeFile("a.txt", "hello"), 0}};
  const std::string container = PathOf("default.code");
  ASSERT_EQ(EncryptSealed(Context(), sources, container, kPassword, {}), Result());
  std::vector<ListedEntry> listed;
  EXPECT_EQ(ListContainer(Context(), container, kPassword, &listed), Result());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(Contents(container).substr(12, 8), std::string("\x03\0\0\0\0\0\x04\0", 8));  // 3 passes, 256 MiB
}

TEST_F(SealedContainerTest, WrongPasswordWritesNothing) {
  const std::string container = Seal({MakeFile("a.txt", "hello")});
  const std::string out = Folder("out");
  EXPECT_EQ(Decrypt(container, out, {}, nullptr, "wrong").kind(), ResultKind::kWrongPassword);
  EXPECT_TRUE(FilesBelow(dir.File("out")).empty());
}

TEST_F(SealedContainerTest, HostileKeyDerivationCostIsRefusedBeforeAnyWork) {
  const std::string container = Seal({MakeFile("a.txt", "x")});
  std::string bytes = Contents(container);
  struct Cost {
    std::uint32_t passes;
    std::uint32_t memoryKiB;
  };
  for (Cost cost : {Cost{0xFFFFFFFF, 8}, Cost{1, 0xFFFFFFFF}, Cost{kKdfCeiling.passes + 1, 8},
                    Cost{1, kKdfCeiling.memoryKiB + 1}, Cost{0, 8}}) {
    std::string hostile = bytes;
    PutLe32(reinterpret_cast<std::uint8_t*>(hostile.data()) + 12, cost.passes);
    PutLe32(reinterpret_cast<std::uint8_t*>(hostile.data()) + 16, cost.memoryKiB);
    const std::string path = MakeFile("hostile.code", hostile);
    std::vector<ListedEntry> listed;
    EXPECT_EQ(ListContainer(Context(), path, kPassword, &listed).kind(), ResultKind::kUnsupported)
        << cost.passes << " " << cost.memoryKiB;
  }
}

TEST_F(SealedContainerTest, DeleteKeepsTheOtherEntriesBytesAndTheyStillDecrypt) {
  const std::string container =
      Seal({MakeFile("a.txt", "first"), MakeFile("b.txt", PatternBytes(70000)), MakeFile("c.txt", "third")}, true);
  SealedReader before;
  ASSERT_EQ(before.Open(platform::RealFileSystem(), container, kPassword), Result());
  std::vector<SealedEntry> entries;
  ASSERT_EQ(before.ReadDirectory(&entries), Result());
  const std::string old = Contents(container);
  auto bytesOf = [](const std::string& all, const SealedEntry& e) {
    return all.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.end() - e.offset));
  };

  DeletedCounts counts;
  ASSERT_EQ(DeleteEntries(Context(), container, kPassword, {1}, &counts), Result());
  EXPECT_EQ(counts, (DeletedCounts{1, 2}));
  EXPECT_FALSE(FileExists(container + ".new"));
  const std::string now = Contents(container);
  EXPECT_NE(now.find(bytesOf(old, entries[0])), std::string::npos);
  EXPECT_NE(now.find(bytesOf(old, entries[2])), std::string::npos);
  EXPECT_EQ(now.substr(0, 68), old.substr(0, 68));  // marker, cost, salt and key check

  const std::string out = Folder("out");
  ASSERT_EQ(Decrypt(container, out), Result());
  EXPECT_EQ(FilesBelow(dir.File("out")), (std::map<std::string, std::string>{{"a.txt", "first"}, {"c.txt", "third"}}));
  EXPECT_EQ(DeleteEntries(Context(), container, "wrong", {0}, nullptr).kind(), ResultKind::kWrongPassword);
  EXPECT_EQ(DeleteEntries(Context(), container, kPassword, {5}, nullptr).kind(), ResultKind::kNoSuchEntry);
}

// Delete copies every kept byte, and authenticates the kept streams' chunks on the way: a damaged
// kept entry (in its first, a middle or its last chunk, stored or compressed) fails with kDamaged
// and leaves the container as it was. Damage in the entry removed is no concern of the copy.
TEST_F(SealedContainerTest, DeleteRefusesADamagedKeptEntryAndLeavesTheContainerUnchanged) {
  const std::string big = PatternBytes(2 * kSealedChunk + 1000, 7);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "stored");
    const std::string container =
        Seal({MakeFile("a.txt", "first"), MakeFile("b.bin", big), MakeFile("c.txt", "third")}, compress);
    SealedReader reader;
    ASSERT_EQ(reader.Open(platform::RealFileSystem(), container, kPassword), Result());
    std::vector<SealedEntry> entries;
    ASSERT_EQ(reader.ReadDirectory(&entries), Result());
    const std::string good = Contents(container);
    const SealedEntry& kept = entries[1];
    struct Case {
      const char* what;
      std::int64_t at;
      std::int32_t removed;
      bool damaged;
    } cases[] = {{"first chunk", kept.streamOffset, 0, true},
                 {"middle of the stream", kept.streamOffset + static_cast<std::int64_t>(kept.streamLength / 2), 2, true},
                 {"last byte", kept.end() - 1, 0, true},
                 {"the removed entry's stream", entries[2].streamOffset, 2, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string damaged = good;
      damaged[static_cast<std::size_t>(c.at)] ^= 0x20;
      WriteFile(container, damaged);
      const Result deleted = DeleteEntries(Context(), container, kPassword, {c.removed}, nullptr);
      EXPECT_FALSE(FileExists(container + ".new"));
      if (c.damaged) {
        EXPECT_EQ(deleted.kind(), ResultKind::kDamaged);
        EXPECT_TRUE(Contents(container) == damaged) << "the container was changed";
      } else {
        EXPECT_EQ(deleted, Result());
        EXPECT_EQ(DecryptContainer(Context(), container, Folder("out"), kPassword, {}, nullptr), Result());
        fs::remove_all(dir.File("out"));
      }
    }
  }
}

TEST_F(SealedContainerTest, EveryDamageFailsAndGivesOutNoFile) {
  fs::create_directories(dir.File("d"));
  MakeFile("d/x.txt", std::string(300, 'x'));
  const std::string container = Seal({PathOf("d"), MakeFile("e.bin", ""), MakeFile("f.bin", "five!")}, true);
  const std::string other = Seal({MakeFile("g.bin", "other")}, true, "other.code");
  const std::string good = Contents(container);
  SealedReader reader;
  ASSERT_EQ(reader.Open(platform::RealFileSystem(), container, kPassword), Result());
  std::vector<SealedEntry> entries;
  ASSERT_EQ(reader.ReadDirectory(&entries), Result());
  ASSERT_EQ(entries.size(), 4u);
  const std::string head = good.substr(0, static_cast<std::size_t>(reader.firstEntryOffset()));
  std::vector<std::string> parts;
  for (const SealedEntry& e : entries) {
    parts.push_back(good.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.end() - e.offset)));
  }
  const std::string tail = good.substr(static_cast<std::size_t>(entries.back().end()));
  SealedReader otherReader;
  std::vector<SealedEntry> otherEntries;
  ASSERT_EQ(otherReader.Open(platform::RealFileSystem(), other, kPassword), Result());
  ASSERT_EQ(otherReader.ReadDirectory(&otherEntries), Result());
  const std::string otherEntry = Contents(other).substr(static_cast<std::size_t>(otherEntries[0].offset),
                                                        static_cast<std::size_t>(otherEntries[0].end() - otherEntries[0].offset));
  // A same-sized entry in its place keeps every offset: only its binding can tell.
  std::string swapped = good;
  ASSERT_EQ(otherEntry.size(), parts[3].size());
  swapped.replace(static_cast<std::size_t>(entries[3].offset), otherEntry.size(), otherEntry);

  struct Mutation {
    std::string what;
    std::string bytes;
  };
  std::vector<Mutation> mutations{
      {"entry removed", head + parts[0] + parts[1] + parts[3] + tail},
      {"last entry removed", head + parts[0] + parts[1] + parts[2] + tail},
      {"entry duplicated", head + parts[0] + parts[1] + parts[2] + parts[3] + parts[3] + tail},
      {"entries reordered", head + parts[0] + parts[1] + parts[3] + parts[2] + tail},
      {"entry from another container", head + parts[0] + parts[1] + parts[2] + otherEntry + tail},
      {"entry from another container in the same place", swapped},
      {"directory removed", head + parts[0] + parts[1] + parts[2] + parts[3]},
  };
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
    mutations.push_back({"byte " + std::to_string(i) + " changed", flipped});
  }
  for (std::size_t n = 0; n < good.size(); ++n) mutations.push_back({"cut to " + std::to_string(n), good.substr(0, n)});

  const std::string damaged = PathOf("damaged.code");
  const std::string out = Folder("out");
  for (const Mutation& m : mutations) {
    WriteFile(dir.File("damaged.code"), m.bytes);
    const Result result = Decrypt(damaged, out);
    EXPECT_FALSE(result.ok()) << m.what;
    EXPECT_TRUE(result.kind() == ResultKind::kDamaged || result.kind() == ResultKind::kWrongPassword ||
                result.kind() == ResultKind::kUnsupported || result.kind() == ResultKind::kNotContainer)
        << m.what << ": " << ResultKindName(result.kind());
    EXPECT_TRUE(FilesBelow(dir.File("out")).empty()) << m.what;
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
  }
}

// The chunks of an entry can be neither dropped, repeated, swapped, cut at a boundary nor taken
// from another entry (at the same index, of the same size) without the container being refused.
// Swaps and replacements keep every offset where it was: only the chunks' nonces and bindings
// can tell. And a container with bytes after its directory gives out its files as they are.
TEST_F(SealedContainerTest, EveryChunkOutOfPlaceFailsAndBytesAfterTheDirectoryAreNotRead) {
  const std::string a = PatternBytes(2 * kSealedChunk + 300, 1);
  const std::string b = PatternBytes(2 * kSealedChunk + 300, 2);
  const std::string container = Seal({MakeFile("a.bin", a), MakeFile("b.bin", b)});
  const std::string good = Contents(container);
  SealedReader reader;
  std::vector<SealedEntry> entries;
  ASSERT_EQ(reader.Open(platform::RealFileSystem(), container, kPassword), Result());
  ASSERT_EQ(reader.ReadDirectory(&entries), Result());
  const auto whole = static_cast<std::size_t>(kSealedChunkSealed);
  auto chunk = [&](int e, int i) {
    const SealedEntry& entry = entries[static_cast<std::size_t>(e)];
    const auto at = static_cast<std::size_t>(entry.streamOffset) + static_cast<std::size_t>(i) * whole;
    return good.substr(at, std::min(whole, static_cast<std::size_t>(entry.end()) - at));
  };
  auto with = [&](int e, int i, const std::string& bytes) {
    std::string changed = good;
    changed.replace(static_cast<std::size_t>(entries[static_cast<std::size_t>(e)].streamOffset) +
                        static_cast<std::size_t>(i) * whole,
                    chunk(e, i).size(), bytes);
    return changed;
  };
  const struct {
    const char* what;
    std::string bytes;
  } mutations[] = {
      {"first two chunks swapped", with(0, 0, chunk(0, 1) + chunk(0, 0)).substr(0, good.size())},
      {"first chunk repeated in place of the second", with(0, 1, chunk(0, 0))},
      {"a chunk of the other entry at the same index", with(0, 1, chunk(1, 1))},
      {"the last chunks of the two entries swapped", with(1, 2, chunk(0, 2))},
      {"a chunk dropped", with(0, 1, "")},
      {"a chunk repeated", with(0, 1, chunk(0, 1) + chunk(0, 1))},
      {"the last chunk dropped", with(0, 2, "")},
  };
  const std::string out = Folder("out");
  for (const auto& m : mutations) {
    SCOPED_TRACE(m.what);
    ASSERT_NE(m.bytes, good);
    const std::string path = MakeFile("mutated.code", m.bytes);
    EXPECT_EQ(Decrypt(path, out).kind(), ResultKind::kDamaged);
    EXPECT_TRUE(FilesBelow(dir.File("out")).empty());
    TestReport tested;
    // Test finds the damage too: in the structure, or in an entry it calls damaged.
    bool whole = TestContainer(Context(), path, kPassword, {}, &tested).ok() && !tested.entries.empty();
    for (const TestedEntry& entry : tested.entries) whole = whole && entry.state == EntryState::kWhole;
    EXPECT_FALSE(whole);
  }
  // Cut at every chunk boundary of the last entry, and inside its last chunk.
  for (int i = 1; i <= 3; ++i) {
    const std::size_t cut = static_cast<std::size_t>(entries[1].streamOffset) + static_cast<std::size_t>(i) * whole -
                            (i == 3 ? whole - chunk(1, 2).size() + 1 : 0);
    SCOPED_TRACE(cut);
    EXPECT_EQ(Decrypt(MakeFile("cut.code", good.substr(0, cut)), out).kind(), ResultKind::kDamaged);
    EXPECT_TRUE(FilesBelow(dir.File("out")).empty());
  }

  ASSERT_EQ(Decrypt(MakeFile("longer.code", good + std::string(100, 'x') + good), out), Result());
  EXPECT_EQ(FilesBelow(dir.File("out")), (std::map<std::string, std::string>{{"a.bin", a}, {"b.bin", b}}));
}

// A record sealed with the right keys but a path that is not UTF-8 is damage: refused by list,
// test and decrypt alike, with nothing written. A valid path of the same length, sealed the same
// way, shows that the crafting itself is sound.
TEST_F(SealedContainerTest, ARecordWhosePathIsNotUtf8IsDamaged) {
  const std::string container = Seal({MakeFile("a.bin", "data!")});
  const std::string good = Contents(container);
  SealedReader reader;
  ASSERT_EQ(reader.Open(platform::RealFileSystem(), container, kPassword), Result());
  std::vector<SealedEntry> entries;
  ASSERT_EQ(reader.ReadDirectory(&entries), Result());
  ASSERT_EQ(entries.size(), 1u);

  struct Case {
    const char* what;
    std::string path;  // as many bytes as "a.bin", so that the record keeps its length
    ResultKind outcome;
  };
  const Case cases[] = {
      {"valid UTF-8", "a-bin", ResultKind::kOk},
      {"a byte that starts no character", "a\xFF" "bin", ResultKind::kDamaged},
      {"an overlong form of /", "a\xC0\xAFin", ResultKind::kDamaged},
      {"a surrogate", "\xED\xA0\x80in", ResultKind::kDamaged},
      {"a character cut short", "abin\xE4", ResultKind::kDamaged},
  };
  const std::string crafted = PathOf("crafted.code");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SealedRecord record = entries[0].record;
    record.path = c.path;
    const std::vector<std::uint8_t> sealed =
        SealRecordFrame(reader.keys(), reader.containerId(), reader.entryIds()[0], record);
    std::string bytes = good;
    bytes.replace(static_cast<std::size_t>(entries[0].offset), sealed.size(),
                  std::string(sealed.begin(), sealed.end()));
    ASSERT_EQ(bytes.size(), good.size());
    WriteFile(dir.File("crafted.code"), bytes);

    std::vector<ListedEntry> listed;
    EXPECT_EQ(ListContainer(Context(), crafted, kPassword, &listed).kind(), c.outcome);
    TestReport tested;
    EXPECT_EQ(TestContainer(Context(), crafted, kPassword, {}, &tested).kind(), c.outcome);
    const std::string out = Folder("out");
    EXPECT_EQ(Decrypt(crafted, out).kind(), c.outcome);
    if (c.outcome == ResultKind::kOk) {
      EXPECT_EQ(FilesBelow(dir.File("out")), (std::map<std::string, std::string>{{c.path, "data!"}}));
    } else {
      EXPECT_TRUE(FilesBelow(dir.File("out")).empty());
    }
    fs::remove_all(dir.File("out"));
  }
}

// A container written into a folder it packs leaves itself out, and the one it replaces, found
// by identity (a hard link of it too): every run packs the same files, none grows.
TEST_F(SealedContainerTest, TheContainerBeingWrittenIsNeverPackedIntoItself) {
  Folder("pics");
  MakeFile("pics/a.txt", "picture");
  const std::string first = Seal({PathOf("pics")}, false, "pics/all.code");
  const auto firstSize = fs::file_size(Utf8Path(dir.File("pics/all.code")));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
#ifndef _WIN32
    fs::remove(Utf8Path(dir.File("pics/link.code")));
    fs::create_hard_link(Utf8Path(dir.File("pics/all.code")), Utf8Path(dir.File("pics/link.code")));
#endif
    Seal({PathOf("pics")}, false, "pics/all.code");
    std::vector<ListedEntry> listed;
    ASSERT_EQ(ListContainer(Context(), first, kPassword, &listed), Result());
    std::vector<std::string> names;
    for (const ListedEntry& entry : listed) names.push_back(entry.name.utf8());
    EXPECT_EQ(names, (std::vector<std::string>{"pics", "pics/a.txt"}));
    EXPECT_EQ(fs::file_size(Utf8Path(dir.File("pics/all.code"))), firstSize);
  }
}

// A name the format cannot hold stops the job before anything is written, naming that file:
// never left out silently, never a failure that names something else.
TEST_F(SealedContainerTest, ANameTheFormatCannotHoldFailsTheJobByName) {
  struct Case {
    const char* what;
    std::string made;    // the file to make, narrow bytes below the test folder
    std::string source;  // what is packed
    platform::Error reason;
  };
  std::vector<Case> cases = {
#ifndef _WIN32
      {"a colon inside a folder", "pics/a:b.txt", "pics", platform::Error::kOk},
      {"a backslash given as a file", "x\\y.txt", "x\\y.txt", platform::Error::kOk},
      {"a name that is not UTF-8 inside a folder", "pics/bad\xFF.txt", "pics", platform::Error::kBadName},
#endif
  };
  if (cases.empty()) GTEST_SKIP() << "Windows file names hold neither \":\" nor \"\\\" nor bytes outside UTF-16";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path() / "pics");
    WriteFile(Utf8(PathOf("")) + c.made, "bytes");
    const std::string out = PathOf("box.code");
    const std::string root = PathOf("");
    const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    EXPECT_EQ(EncryptSealed(Context(), {{root + c.source, 0}}, out, kPassword, {false, kCheapCost}),
              Result::Failure(ResultKind::kNameNotStorable, root + c.made, c.reason));
    EXPECT_FALSE(fs::exists(Utf8Path(dir.File("box.code"))));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before)
        << "a file was left";
  }
}

// The sealed format hashes the password's UTF-8 bytes, also for characters GBK does not have:
// the container's key check is the one Argon2id gives for those bytes, and the password opens
// it whether it is handed over as typed or as its GB18030 bytes.
TEST_F(SealedContainerTest, APasswordOutsideGbkDerivesFromItsUtf8Bytes) {
  const std::string typed = "pw \xF0\x9F\x94\x91 \xE0\xB8\x81";  // a key emoji and the Thai letter ko kai
  const std::optional<Password> password = Password::FromUtf8(typed);
  ASSERT_TRUE(password);
  ASSERT_NE(password->narrow(), typed);
  const std::string out = PathOf("thai.code");
  ASSERT_EQ(EncryptSealed(Context(), {{MakeFile("b.bin", "bytes"), 0}}, out, *password, {false, kCheapCost}),
            Result());

  const std::string bytes = Contents(out);
  SealedPrelude prelude;
  ASSERT_TRUE(DecodePrelude(reinterpret_cast<const std::uint8_t*>(bytes.data()), &prelude));
  SealedKeys keys;
  ASSERT_TRUE(DeriveSealedKeys(typed, prelude.salt, prelude.cost, &keys));
  EXPECT_EQ(std::memcmp(keys.check, prelude.keyCheck, kKeySize), 0);

  std::vector<ListedEntry> listed;
  EXPECT_EQ(ListContainer(Context(), out, *password, &listed), Result());
  EXPECT_EQ(ListContainer(Context(), out, Password(password->narrow()), &listed), Result());
  EXPECT_EQ(ListContainer(Context(), out, "pw", &listed).kind(), ResultKind::kWrongPassword);
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

// The sealed records hold 64-bit sizes and times: the listing gives them whole, a size past 4 GiB
// and a time before 1970 among them (a classic listing keeps its record's 32 bits).
TEST_F(SealedContainerTest, TheListingGivesTheRecordsSizesAndTimesWhole) {
  SealedEntry big;
  big.record.path = "big.bin";
  big.record.size = (std::uint64_t{1} << 32) + 1;
  big.record.modified = -315619200;  // 1960-01-01 00:00 UTC
  ListedEntry listed;
  ASSERT_EQ(ListSealedEntry(big, "box.code", &listed), Result());
  EXPECT_EQ(listed.size, std::int64_t{4294967297});
  EXPECT_EQ(listed.timeStamp, -315619200);

  // The same through a real container: a file last changed in 1960.
  const std::string old = MakeFile("old.txt", "from before 1970");
  // 1960-01-01 00:00 UTC.
  const auto sixties =
      fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point(std::chrono::seconds(-315619200)));
  fs::last_write_time(Utf8Path(dir.File("old.txt")), sixties);
  std::vector<ListedEntry> entries;
  ASSERT_EQ(ListContainer(Context(), Seal({old}), kPassword, &entries), Result());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].timeStamp, -315619200);
  EXPECT_EQ(entries[0].size, 16);
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

// Folders come back with their packed mode and time, given after their contents: a private
// folder stays private, and one without write access still receives its files.
TEST_F(SealedContainerTest, FoldersComeBackWithTheirModeAndTimeAfterTheirContents) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are POSIX; on Windows a folder takes its parent's access rights";
#else
  platform::FileSystem& fs = platform::RealFileSystem();
  const std::string top = Folder("tree");
  const std::string privateFolder = Folder("tree/private");
  const std::string locked = Folder("tree/locked");
  MakeFile("tree/private/secret.txt", "only mine");
  MakeFile("tree/locked/kept.txt", "read only");
  const struct {
    std::string path;
    std::uint32_t mode;
    std::int64_t time;
  } folders[] = {{top, 0750, 1'000'000'000}, {privateFolder, 0700, 1'100'000'000}, {locked, 0500, 1'200'000'000}};
  for (const auto& f : folders) {
    ASSERT_EQ(fs.SetTimes(f.path, f.time), platform::Error::kOk);
    ASSERT_EQ(fs.SetPermissions(f.path, f.mode), platform::Error::kOk);
  }
  const std::string box = Seal({top});
  ASSERT_EQ(fs.SetPermissions(locked, 0700), platform::Error::kOk);  // so that the folder can go

  const std::string out = Folder("out");
  DecryptReport report;
  ASSERT_EQ(Decrypt(box, out, {}, &report), Result());
  EXPECT_TRUE(report.notWritten.empty());
  for (const auto& f : folders) {
    const std::string restored = platform::JoinPath(out, f.path.substr(PathOf("").size()));
    const std::optional<platform::FileInfo> info = fs.Stat(restored);
    ASSERT_TRUE(info) << restored;
    EXPECT_EQ(info->permissions & 0777, f.mode) << restored;
    EXPECT_EQ(info->modification_time, f.time) << restored;
  }
  EXPECT_EQ(ReadFile(dir.File("out/tree/locked/kept.txt")), "read only");
  ASSERT_EQ(fs.SetPermissions(PathOf("out/tree/locked"), 0700), platform::Error::kOk);  // so that it can go
#endif
}

}  // namespace
}  // namespace tvx::testing
