// Adding files to a classic container in place: the bytes an encryption of every file would
// write, with nothing of the old entries written again; bytes a crashed add left behind are passed
// over by the readers and removed by the next add or delete; every failure, fault and cancel
// leaves the old entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/container_operations.h"
#include "engine/sealed/encrypt.h"
#include "platform/file_system_wrapper.h"
#include "support/fault_injection.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using enum ResultKind;

// Counts the bytes written through files it opens for writing, and every creation.
class WriteCounting final : public platform::FileSystemWrapper {
 public:
  WriteCounting() : FileSystemWrapper(platform::RealFileSystem()) {}
  std::unique_ptr<platform::File> OpenForUpdate(const std::string& path, platform::Error* error,
                                                std::size_t buffer) override {
    auto file = target().OpenForUpdate(path, error, buffer);
    return file ? std::make_unique<Counting>(std::move(file), written) : nullptr;
  }
  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error, std::size_t buffer) override {
    ++created;
    return target().Create(path, error, buffer);
  }
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer) override {
    ++created;
    return target().CreateNew(path, error, buffer);
  }
  std::int64_t written = 0;
  int created = 0;

 private:
  class Counting final : public platform::FileWrapper {
   public:
    Counting(std::unique_ptr<platform::File> file, std::int64_t& written)
        : FileWrapper(std::move(file)), written_(written) {}
    bool Write(const void* buffer, std::size_t size) override {
      written_ += static_cast<std::int64_t>(size);
      return target().Write(buffer, size);
    }

   private:
    std::int64_t& written_;
  };
};

class AddTest : public OperationsTest {
 protected:
  // Files a to d of different sizes (one empty, one over a transfer block), each compressible.
  void SetUp() override {
    const std::vector<std::pair<std::string, std::string>> files = {{"a.txt", std::string(5000, 'a')},
                                                                    {"b.jpg", PatternBytes(100, 2)},
                                                                    {"c.txt", ""},
                                                                    {"d.txt", std::string(1 << 20, 'd') + "x"}};
    for (const auto& [name, bytes] : files) paths.push_back(MakeFile(name, bytes));
  }
  // Sources [from, to) of the files, with the time stamps Encrypt gives them.
  std::vector<EncryptSource> Sources(std::size_t from, std::size_t to) const {
    std::vector<EncryptSource> sources;
    for (std::size_t i = from; i < to; ++i) sources.push_back({paths[i], static_cast<std::uint32_t>(1000 + i)});
    return sources;
  }
  Result Add(const std::string& box, const std::vector<EncryptSource>& sources,
             CompressionMode mode = CompressionMode::kStore, const std::string& password = kPassword) {
    return Add(Context(), box, sources, mode, password);
  }
  Result Add(const OperationContext& context, const std::string& box, const std::vector<EncryptSource>& sources,
             CompressionMode mode = CompressionMode::kStore, const std::string& password = kPassword) {
    counts = {-1, -1};
    return AddToContainer(context, box, password, sources, mode, &counts);
  }
  std::vector<std::string> Names(const std::string& box) {
    std::vector<ListedEntry> entries;
    if (!ListContainer(Context(), box, kPassword, &entries).ok()) return {"(unreadable)"};
    std::vector<std::string> names;
    for (const ListedEntry& entry : entries) names.push_back(entry.name.utf8());
    return names;
  }

  // A sealed container of `sources` at the cheapest key cost.
  std::string EncryptSealedBox(const std::vector<EncryptSource>& sources, const std::string& name = "sealed.code") {
    const std::string box = PathOf(name);
    EXPECT_EQ(EncryptSealed(Context(platform::RealFileSystem(), NoProgress()), sources, box, kPassword, {false, {1, 8}}),
              Result());
    return box;
  }
  // The stored paths, in container order.
  std::vector<std::string> Paths(const std::string& box) {
    std::vector<ListedEntry> entries;
    if (!ListContainer(Context(), box, kPassword, &entries).ok()) return {"(unreadable)"};
    std::vector<std::string> stored;
    for (const ListedEntry& entry : entries) stored.push_back(entry.path.utf8());
    return stored;
  }

  std::vector<std::string> paths;
  AddedCounts counts;
};

// The container after the add is byte for byte the one an encryption of all the files writes:
// only the count of the header changes before the old end.
TEST_F(AddTest, AppendsWhatAnEncryptionOfEveryFileWouldWrite) {
  for (CompressionMode mode : {CompressionMode::kStore, CompressionMode::kZip}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::string whole = Encrypt(paths, mode, "whole.code");
    const std::string box = Encrypt({paths[0], paths[1]}, mode);
    const std::string before = Contents(box);
    RecordingSink progress;
    EXPECT_EQ(Add(Context(platform::RealFileSystem(), progress), box, Sources(2, 4), mode), Result());
    EXPECT_EQ(counts, (AddedCounts{2, 4}));
    EXPECT_TRUE(Contents(box) == Contents(whole));
    // Nothing of the old part but the header's count (its 20 digits after the magic) changed.
    const std::string after = Contents(box);
    EXPECT_TRUE(after.substr(0, 32) == before.substr(0, 32));
    EXPECT_TRUE(after.substr(52, before.size() - 52) == before.substr(52));
    EXPECT_EQ(ReadBack(box).entries.size(), 4u);
    // The progress names the added sources by their positions in the request.
    std::vector<std::int64_t> started;
    for (const ProgressEvent& e : progress.log()) {
      if (e.kind == kFileStarted) started.push_back(e.value);
    }
    EXPECT_EQ(started, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(progress.log().back(), N(kPercent, 100));
  }
}

// Only the new entry and the count (classic), or the new frame, a directory and its offset
// (sealed), are written; no other file is made.
TEST_F(AddTest, WritesOnlyTheNewEntriesAndWhatNamesThem) {
  const std::string big = MakeFile("big.bin", PatternBytes(16 << 20, 5));
  const std::string classic = Encrypt({big});
  WriteCounting fs;
  ASSERT_EQ(Add(Context(fs, NoProgress()), classic, Sources(1, 2)), Result());
  EXPECT_EQ(fs.written, 592 + 112 + 20);  // record, 100 bytes padded to 112, the count digits
  EXPECT_EQ(fs.created, 0);

  const std::string sealed = EncryptSealedBox({{big, 0}});
  fs.written = 0;
  ASSERT_EQ(Add(Context(fs, NoProgress()), sealed, Sources(1, 2)), Result());
  // The frame (45 bytes and the record of 48 + 5 + 16), one chunk of 100 + 16, the directory of
  // two ids (29 + 4 + 32 + 16), the offset's 8 bytes.
  EXPECT_EQ(fs.written, (45 + 69) + 116 + 81 + 8);
  EXPECT_EQ(fs.created, 0);
  EXPECT_EQ(Paths(sealed), (std::vector<std::string>{"big.bin", "b.jpg"}));
}

// A sealed container takes files and folders after its directory: a top-level name it holds
// already gets " (1)", the old entries keep every byte, and every entry authenticates and
// restores.
TEST_F(AddTest, ASealedContainerTakesFilesAndFoldersAfterItsDirectory) {
  std::filesystem::create_directory(Utf8(PathOf("tree")));
  MakeFile("tree/in.txt", "inside");
  const std::string box = EncryptSealedBox(Sources(0, 1));
  const std::string before = Contents(box);
  ASSERT_EQ(Add(box, {{paths[0], 0}, {PathOf("tree"), 0}, {paths[3], 0}}, CompressionMode::kZip), Result());
  EXPECT_EQ(counts, (AddedCounts{4, 5}));
  EXPECT_EQ(Paths(box), (std::vector<std::string>{"a.txt", "a (1).txt", "tree", "tree/in.txt", "d.txt"}));
  const std::string after = Contents(box);
  EXPECT_TRUE(after.substr(0, 84) == before.substr(0, 84));
  EXPECT_TRUE(after.substr(92, before.size() - 92) == before.substr(92));

  TestReport tested;
  ASSERT_EQ(TestContainer(Context(), box, kPassword, {}, &tested), Result());
  ASSERT_EQ(tested.entries.size(), 5u);
  for (const TestedEntry& entry : tested.entries) EXPECT_NE(entry.state, EntryState::kDamaged);
  const std::string out = PathOf("out");
  std::filesystem::create_directory(Utf8(out));
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(), box, out, kPassword, {}, &report), Result());
  EXPECT_TRUE(Contents(out + "/a (1).txt") == Contents(paths[0]));
  EXPECT_TRUE(Contents(out + "/d.txt") == Contents(paths[3]));
  EXPECT_EQ(Contents(out + "/tree/in.txt"), "inside");
}

// The handle that added reads the new entries at once, through the file it wrote.
TEST_F(AddTest, TheHandleThatAddedReadsTheNewEntries) {
  const std::string box = Encrypt({paths[0]});
  std::unique_ptr<Container> handle;
  ASSERT_EQ(OpenContainer(Context(), box, kPassword, &handle, {OpenOptions::Access::kChange}), Result());
  std::vector<ListedEntry> entries;
  ASSERT_EQ(handle->List(&entries), Result());
  ASSERT_EQ(handle->Add(Sources(1, 4), CompressionMode::kZip, &counts), Result());
  EXPECT_EQ(counts, (AddedCounts{3, 4}));
  entries.clear();
  ASSERT_EQ(handle->List(&entries), Result());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].name.utf8(), "d.txt");
  const std::string out = PathOf("out");
  std::filesystem::create_directory(Utf8(out));
  DecryptTarget where;
  where.folder = out;
  where.selection = Selection::Only({1, 3});
  DecryptReport report;
  ASSERT_EQ(handle->Decrypt(where, &report), Result());
  EXPECT_EQ(report.written, 2);
  EXPECT_TRUE(Contents(out + "/d.txt") == Contents(paths[3]));
}

// A crash between the entries and the count leaves bytes after the last entry: every reader
// passes over them, and the next add or delete removes them.
TEST_F(AddTest, BytesAfterTheLastEntryAreIgnoredAndThenRemoved) {
  const std::string whole = Encrypt(paths, CompressionMode::kStore, "whole.code");
  const std::string two = Encrypt({paths[0], paths[1]}, CompressionMode::kStore, "two.code");
  const std::string leftover = Contents(whole).substr(Contents(two).size(), 700);  // a record and part of its data
  auto withLeftover = [&](const std::string& name) { return MakeFile(name, Contents(two) + leftover); };

  const std::string box = withLeftover("box.code");
  EXPECT_EQ(Names(box), (std::vector<std::string>{"a.txt", "b.jpg"}));
  TestReport tested;
  ASSERT_EQ(TestContainer(Context(), box, kPassword, {}, &tested), Result());
  ASSERT_EQ(tested.entries.size(), 2u);
  for (const TestedEntry& entry : tested.entries) EXPECT_NE(entry.state, EntryState::kDamaged);
  const std::string out = PathOf("out");
  std::filesystem::create_directory(Utf8(out));
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(), box, out, kPassword, {}, &report), Result());
  EXPECT_EQ(report.written, 2);
  EXPECT_EQ(Contents(out + "/b.jpg"), Contents(paths[1]));

  EXPECT_EQ(Add(box, Sources(2, 4)), Result());
  EXPECT_TRUE(Contents(box) == Contents(whole));

  const std::string deleted = withLeftover("deleted.code");
  DeletedCounts removed;
  EXPECT_EQ(DeleteEntries(Context(), deleted, kPassword, {0}, &removed), Result());
  EXPECT_EQ(ReadBack(deleted).entries.size(), 1u);  // the reference reader refuses bytes after the end

  // A sealed container likewise, after its directory: listed as it was, then cut away by the add,
  // which ends as long as one onto a clean copy.
  const std::string clean = EncryptSealedBox(Sources(0, 2));
  const std::string sealed = MakeFile("sealed-leftover.code", Contents(clean) + PatternBytes(700, 8));
  EXPECT_EQ(Paths(sealed), (std::vector<std::string>{"a.txt", "b.jpg"}));
  ASSERT_EQ(Add(sealed, Sources(2, 3)), Result());
  ASSERT_EQ(Add(clean, Sources(2, 3)), Result());
  EXPECT_EQ(Contents(sealed).size(), Contents(clean).size());
  EXPECT_EQ(Paths(sealed), (std::vector<std::string>{"a.txt", "b.jpg", "c.txt"}));
}

// Every refusal and failure leaves the container as it was.
TEST_F(AddTest, FailuresLeaveTheContainerAsItWas) {
  struct Case {
    const char* what;
    const char* password;
    ResultKind result;
    std::function<std::vector<EncryptSource>(const std::string& box)> sources;
    std::function<void(std::string&)> damage;
  };
  const auto newFiles = [this](const std::string&) { return Sources(2, 4); };
  const std::vector<Case> cases = {
      {"wrong password", "nope", kWrongPassword, newFiles, nullptr},
      {"legacy format", kPassword, kLegacyFormat, newFiles, [](std::string& b) { b.replace(5, 5, "84352"); }},
      {"last entry cut off", kPassword, kDamaged, newFiles, [](std::string& b) { b.resize(b.size() - 17); }},
      {"the container among the sources", kPassword, kOutputIsInput,
       [this](const std::string& box) {
         std::vector<EncryptSource> sources = Sources(2, 3);
         sources.push_back({box, 0});
         return sources;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string box = Encrypt({paths[0], paths[1]});
    if (c.damage) {
      std::string bytes = Contents(box);
      c.damage(bytes);
      WriteFile(Utf8(box), bytes);
    }
    const std::string before = Contents(box);
    EXPECT_EQ(Add(box, c.sources(box), CompressionMode::kStore, c.password).kind(), c.result);
    EXPECT_TRUE(Contents(box) == before);
  }
}

TEST_F(AddTest, AHandleNotOpenedForAChangeIsRefused) {
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed);
    const std::string box = sealed ? EncryptSealedBox(Sources(0, 1)) : Encrypt({paths[0]});
    const std::string before = Contents(box);
    std::unique_ptr<Container> reader;
    ASSERT_EQ(OpenContainer(Context(), box, kPassword, &reader), Result());
    EXPECT_EQ(reader->Add(Sources(1, 2), CompressionMode::kStore, nullptr), Result::Failure(kInUse, box));
    EXPECT_TRUE(Contents(box) == before);
  }
}

TEST_F(AddTest, ACancelLeavesTheOldEntriesAndNothingAfterThem) {
  MakeFile("big.bin", PatternBytes(20 << 20, 9));
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed);
    const std::string box = sealed ? EncryptSealedBox(Sources(0, 1)) : Encrypt({paths[0]});
    const std::string before = Contents(box);
    CancelAtFirstEvent();
    EXPECT_EQ(Add(box, {{PathOf("big.bin"), 0}}), Result::Failure(kCancelled));
    EXPECT_TRUE(Contents(box) == before);
  }
}

// Whichever single file operation fails, the container is exactly the old one (the add failed)
// or exactly the new one (it succeeded).
TEST_F(AddTest, AnyFailedFileOperationLeavesTheOldOrTheNewContainer) {
  for (const auto& [mode, sealed] : {std::pair{CompressionMode::kStore, false}, std::pair{CompressionMode::kZip, false},
                                     std::pair{CompressionMode::kStore, true}, std::pair{CompressionMode::kZip, true}}) {
    SCOPED_TRACE(static_cast<int>(mode) + 10 * sealed);
    const std::string box = sealed ? EncryptSealedBox(Sources(0, 2)) : Encrypt({paths[0], paths[1]}, mode);
    const std::string before = Contents(box);
    FaultInjectingFileSystem fs(platform::RealFileSystem());
    ASSERT_EQ(Add(Context(fs, NoProgress()), box, Sources(2, 4), mode), Result());
    const std::string after = Contents(box);
    const std::int64_t operations = fs.Count();
    ASSERT_GE(fs.Count(FileOp::kWrite), 3);

    int failures = 0;
    for (std::int64_t n = 1; n <= operations; ++n) {
      SCOPED_TRACE(n);
      WriteFile(Utf8(box), before);
      fs.FailNth(FileOp::kAny, n);
      const Result result = Add(Context(fs, NoProgress()), box, Sources(2, 4), mode);
      EXPECT_TRUE(fs.Fired());
      if (!result.ok()) {
        ++failures;
        EXPECT_TRUE(Contents(box) == before);
        EXPECT_EQ(Names(box), (std::vector<std::string>{"a.txt", "b.jpg"}));
      } else if (fs.FiredKind() == FileOp::kOpen && fs.FiredPath() != box) {
        // A source that cannot be opened when it is measured is left out, as an encryption leaves it out.
        const std::vector<std::string> others = {"a.txt", "b.jpg", fs.FiredPath() == paths[2] ? "d.txt" : "c.txt"};
        EXPECT_EQ(Names(box), others);
      } else {
        // A sealed add's ids and nonces are random: the same entries, other bytes.
        if (!sealed) {
          EXPECT_TRUE(Contents(box) == after);
        }
        EXPECT_EQ(Names(box), (std::vector<std::string>{"a.txt", "b.jpg", "c.txt", "d.txt"}));
      }
    }
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace tvx::testing
