// File::CopyFrom on every file system the engine runs on: the kernel copy between two real files,
// and the block copy of the default (memory files, fault-injecting wrappers). Both must start at
// the streams' logical positions, with buffered bytes on either side, and leave both streams
// positioned behind the copy.
#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "support/fault_injection.h"
#include "support/memory_file_system.h"
#include "support/temp_dir.h"

namespace tvx::platform {
namespace {

using tvx::testing::FaultInjectingFileSystem;
using tvx::testing::FileOp;
using tvx::testing::MemoryFileSystem;

// Bytes that differ at every position, so a copy from the wrong offset shows.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return text;
}

std::string ReadAll(FileSystem& fs, const std::string& path) {
  auto file = fs.OpenForRead(path, nullptr, kDefaultFileBuffer);
  std::string text(static_cast<std::size_t>(file->Size()), '\0');
  EXPECT_EQ(file->Read(text.data(), text.size()), static_cast<std::int64_t>(text.size()));
  return text;
}

// Copies from the middle of `source` (after a buffered read) behind a buffered write, then once
// more past the source's end, and checks the bytes and both positions.
void CheckCopy(FileSystem& fs, const std::string& folder, std::size_t buffer) {
  const std::string sourcePath = folder + "/source";
  const std::string targetPath = folder + "/target";
  const std::string data = Pattern(3 * 1024 * 1024 + 5);  // over every buffer and block size
  {
    auto out = fs.Create(sourcePath, nullptr, buffer);
    ASSERT_TRUE(out && out->Write(data.data(), data.size()) && out->Close());
  }
  auto source = fs.OpenForRead(sourcePath, nullptr, buffer);
  auto target = fs.Create(targetPath, nullptr, buffer);
  ASSERT_TRUE(source && target);
  char head[10];
  ASSERT_EQ(source->Read(head, sizeof head), 10);
  ASSERT_TRUE(target->Write("HEAD", 4));

  const std::int64_t first = 2 * 1024 * 1024 + 7;
  EXPECT_EQ(target->CopyFrom(*source, first), first);
  EXPECT_EQ(source->Tell(), 10 + first);
  EXPECT_EQ(target->Tell(), 4 + first);
  char next;
  ASSERT_EQ(source->Read(&next, 1), 1);
  EXPECT_EQ(next, data[10 + first]);

  const std::int64_t rest = static_cast<std::int64_t>(data.size()) - 11 - first;
  EXPECT_EQ(target->CopyFrom(*source, rest + 100), rest);  // short: the source ends
  EXPECT_EQ(target->CopyFrom(*source, 100), 0);
  ASSERT_TRUE(target->Write("TAIL", 4));
  ASSERT_TRUE(target->Close());

  std::string expected = "HEAD" + data.substr(10, static_cast<std::size_t>(first)) +
                         data.substr(static_cast<std::size_t>(11 + first)) + "TAIL";
  EXPECT_EQ(ReadAll(fs, targetPath), expected);
}

TEST(CopyFromTest, RealFilesWithLargeAndSmallBuffers) {
  for (std::size_t buffer : {kDefaultFileBuffer, std::size_t{592}}) {
    SCOPED_TRACE(buffer);
    tvx::testing::TempDir dir;
    CheckCopy(RealFileSystem(), dir.path().string(), buffer);
  }
}

// A large block goes past the stream's buffer; what was buffered before it stays in front of it,
// and reads, writes, seeks and positions after it go on from its end.
TEST(CopyFromTest, BlocksKeepTheOrderAndThePosition) {
  const std::string block = Pattern(1024 * 1024 + 3);
  for (std::size_t buffer : {kDefaultFileBuffer, std::size_t{592}, std::size_t{0}}) {
    SCOPED_TRACE(buffer);
    tvx::testing::TempDir dir;
    const std::string path = dir.File("blocks");
    auto out = RealFileSystem().Create(path, nullptr, buffer);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write("HEAD", 4));
    ASSERT_TRUE(out->WriteBlock(block.data(), block.size()));
    EXPECT_EQ(out->Tell(), static_cast<std::int64_t>(4 + block.size()));
    ASSERT_TRUE(out->Write("MID", 3));
    ASSERT_TRUE(out->WriteBlock("small", 5));  // below the buffer: gathered as any write
    ASSERT_TRUE(out->Seek(6, SeekFrom::kBegin));
    ASSERT_TRUE(out->Write("xy", 2));  // a rewrite inside the block
    ASSERT_TRUE(out->Seek(0, SeekFrom::kEnd));
    ASSERT_TRUE(out->WriteBlock(block.data(), block.size()));
    ASSERT_TRUE(out->Close());

    std::string expected = "HEAD" + block + "MID" + "small" + block;
    expected.replace(6, 2, "xy");
    EXPECT_EQ(ReadAll(RealFileSystem(), path), expected);

    // Reading: a block after bytes the stream read ahead starts where they were consumed.
    auto in = RealFileSystem().OpenForRead(path, nullptr, buffer);
    ASSERT_TRUE(in);
    std::string got(4, '\0');
    ASSERT_EQ(in->Read(got.data(), 4), 4);
    std::string big(block.size(), '\0');
    ASSERT_EQ(in->ReadBlock(big.data(), big.size()), static_cast<std::int64_t>(big.size()));
    EXPECT_EQ("HEAD" + big, expected.substr(0, 4 + big.size()));
    EXPECT_EQ(in->Tell(), static_cast<std::int64_t>(4 + block.size()));
    ASSERT_EQ(in->Read(got.data(), 3), 3);
    EXPECT_EQ(got.substr(0, 3), "MID");
    ASSERT_TRUE(in->Seek(4 + static_cast<std::int64_t>(block.size()) + 8, SeekFrom::kBegin));
    EXPECT_EQ(in->ReadBlock(big.data(), big.size()), static_cast<std::int64_t>(block.size()));  // short: the end
    EXPECT_EQ(big, block);
    EXPECT_EQ(in->ReadBlock(big.data(), big.size()), 0);
  }
}

TEST(CopyFromTest, MemoryFilesUseTheBlockCopy) {
  MemoryFileSystem fs;
  ASSERT_EQ(fs.CreateDirectory("/d"), Error::kOk);
  CheckCopy(fs, "/d", kDefaultFileBuffer);
}

// Wrapped files copy through their own Read and Write, so every fault a test plans still fires.
TEST(CopyFromTest, FaultsInsideACopyAreReported) {
  tvx::testing::TempDir dir;
  FaultInjectingFileSystem fs(RealFileSystem());
  CheckCopy(fs, dir.path().string(), kDefaultFileBuffer);

  struct Fault {
    FileOp kind;
    Error reason;
  } faults[] = {{FileOp::kRead, Error::kPermission}, {FileOp::kWrite, Error::kNoSpace}};
  for (const Fault& f : faults) {
    auto source = fs.OpenForRead(dir.File("source"), nullptr, kDefaultFileBuffer);
    auto target = fs.Create(dir.File("copy"), nullptr, kDefaultFileBuffer);
    ASSERT_TRUE(source && target);
    fs.FailNth(f.kind, 3, f.reason);
    EXPECT_EQ(target->CopyFrom(*source, 3 * 1024 * 1024), -1);  // three blocks
    EXPECT_TRUE(fs.Fired());
    // The file whose call failed tells why.
    EXPECT_EQ((f.kind == FileOp::kRead ? source : target)->LastError(), f.reason);
    fs.FailNth(FileOp::kAny, 0);
  }
}

}  // namespace
}  // namespace tvx::platform
