// The engine against a reader and writer made separately from the format's documentation.
#include <gtest/gtest.h>

#include "engine/container_operations.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using IndependentFormatTest = OperationsTest;

// Writes with the engine and checks every field through the independent reader.
TEST_F(IndependentFormatTest, TheIndependentReaderReadsWhatTheEngineWrites) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"中文名称.txt", "内容"}, {"empty.bin", ""}, {"four-k.bin", PatternBytes(4096)}, {"odd.bin", PatternBytes(4097)}};
  std::vector<EncryptSource> sources;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Distinct time stamps, 1700000000 plus the index, show each entry keeps its own and the order
    // holds.
    sources.push_back({MakeFile(files[i].first, files[i].second), static_cast<std::uint32_t>(1700000000 + i)});
  }
  std::string box = PathOf("box.code");
  // The password has spaces around it, yet it is read back without them, so the engine must drop
  // them.
  ASSERT_EQ(EncryptFiles(Context(), sources, box, CompressionMode::kStore, "  pw with spaces "), Result());

  auto c = ReadBack(box, "pw with spaces");
  EXPECT_EQ(c.count, files.size());
  // The folder field is padded with leading spaces; past them it must equal the test folder.
  EXPECT_EQ(c.folderField.substr(c.folderField.find_first_not_of(' ')), dir.path().string());
  ASSERT_EQ(c.entries.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].first);
    const auto& e = c.entries[i];
    // Kind 0 is a stored entry, whose data size equals its source size.
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.name, Narrow(files[i].first));
    EXPECT_EQ(e.path, sources[i].path);
    EXPECT_EQ(e.sourceSize, files[i].second.size());
    EXPECT_EQ(e.dataSize, files[i].second.size());
    EXPECT_EQ(e.timeStamp, 1700000000u + i);
    EXPECT_EQ(e.data, files[i].second);
  }
}

TEST_F(IndependentFormatTest, TheEngineReadsWhatTheIndependentWriterWrites) {
  std::vector<reference::Entry> entries;
  // Sizes cover empty, under one block, exactly 4096 and one byte past it.
  for (std::size_t size : {0u, 5u, 4096u, 4097u}) {
    reference::Entry e;
    e.name = Narrow("条目" + std::to_string(size) + ".dat");
    e.path = "C:\\somewhere\\" + e.name;
    e.sourceSize = e.dataSize = size;
    // Stored sizes round up to a multiple of 16: 5 gives 16, 4096 stays 4096, 4097 gives 4112, 0
    // stays 0.
    e.storedSize = (size + 15) / 16 * 16;
    e.timeStamp = static_cast<std::uint32_t>(size * 3);
    e.data = PatternBytes(size, static_cast<std::uint32_t>(size));
    entries.push_back(e);
  }
  reference::WriteOptions options;
  // Fillers other than the engine's own, checked to survive a delete.
  options.filler[0] = '\r';
  options.filler[1] = '\n';
  options.folder = "C:\\somewhere";
  std::string bytes = reference::Write("key", entries, options);
  std::string box = MakeFile("theirs.code", bytes);

  std::vector<ListedEntry> listed;
  ASSERT_EQ(ListContainer(Context(), box, "key", &listed), Result());
  ASSERT_EQ(listed.size(), 4u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(Narrow(listed[i].name.utf8()), entries[i].name);
    EXPECT_EQ(Narrow(listed[i].path.utf8()), entries[i].path);
    EXPECT_EQ(listed[i].size, entries[i].sourceSize);
    EXPECT_EQ(listed[i].timeStamp, entries[i].timeStamp);
  }

  std::filesystem::create_directory(dir.path() / "out");
  DecryptReport report;
  // With an empty selection all four entries are written out.
  ASSERT_EQ(DecryptContainer(Context(), box, PathOf("out"), "key", {}, &report), Result());
  ASSERT_EQ(report.written, 4);
  for (const auto& e : entries) EXPECT_EQ(Contents(PathOf("out/" + Utf8(e.name))), e.data);

  // Deleting keeps the foreign container readable by its own reader, fillers and folder included.
  DeletedCounts counts;
  // Deleting indexes 0 and 2 leaves the 5- and 4097-byte entries, in that order.
  ASSERT_EQ(DeleteEntries(Context(), box, "key", {0, 2}, &counts), Result());
  ASSERT_EQ(counts.remaining, 2);
  auto shrunk = ReadBack(box, "key");
  // The marker's bytes from the tenth on are the fillers.
  EXPECT_EQ(shrunk.marker.substr(10), "\r\n");
  // The 256-byte folder field is right-aligned: "C:\somewhere" has 12 bytes, so 244 spaces precede
  // it.
  EXPECT_EQ(shrunk.folderField, std::string(256 - 12, ' ') + "C:\\somewhere");
  ASSERT_EQ(shrunk.entries.size(), 2u);
  EXPECT_EQ(shrunk.entries[0].data, entries[1].data);
  EXPECT_EQ(shrunk.entries[1].data, entries[3].data);
}

}  // namespace
}  // namespace tvx::testing
