// Reading part of a classic entry: the reader at any offset (Container::OpenEntry) and a range
// streamed (StreamEntry), against the bytes a whole decryption gives, and how much of the
// container each reads.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/classic/open_entry.h"
#include "engine/container.h"
#include "operations_fixture.h"
#include "platform/file_system_wrapper.h"
#include "platform/standard_input.h"

namespace tvx::testing {
namespace {

// Passes every call on and counts the bytes read from the files it opens.
class ReadCountingFileSystem final : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer_size) override {
    auto file = FileSystemWrapper::OpenForRead(path, error, buffer_size);
    return file ? std::make_unique<Counted>(std::move(file), &bytesRead) : nullptr;
  }
  std::int64_t bytesRead = 0;

 private:
  class Counted final : public platform::FileWrapper {
   public:
    Counted(std::unique_ptr<platform::File> file, std::int64_t* count) : FileWrapper(std::move(file)), count_(count) {}
    std::int64_t Read(void* buffer, std::size_t size) override {
      const std::int64_t got = target().Read(buffer, size);
      if (got > 0) *count_ += got;
      return got;
    }

   private:
    std::int64_t* count_;
  };
};

// A sink that keeps what it is given.
class StringSink final : public platform::File {
 public:
  std::int64_t Read(void*, std::size_t) override { return -1; }
  bool Write(const void* buffer, std::size_t size) override {
    bytes.append(static_cast<const char*>(buffer), size);
    return true;
  }
  bool Seek(std::int64_t, platform::SeekFrom) override { return false; }
  std::int64_t Tell() override { return static_cast<std::int64_t>(bytes.size()); }
  std::int64_t Size() override { return -1; }
  bool Flush() override { return true; }
  bool Sync() override { return true; }
  bool Close() override { return true; }
  std::string bytes;
};

class EntryReaderTest : public OperationsTest {
 protected:
  std::unique_ptr<Container> Open(const std::string& container, platform::FileSystem& fs) {
    std::unique_ptr<Container> opened;
    EXPECT_EQ(OpenContainer(Context(fs, NoProgress()), container, Password(kPassword), &opened), Result());
    return opened;
  }

  // `length` bytes from `offset` through a reader, in reads of at most `step` bytes.
  static std::string ReadThrough(EntryReader& reader, std::int64_t offset, std::size_t length, std::size_t step,
                                 Result* result) {
    std::string out;
    std::vector<std::uint8_t> buffer(step);
    while (out.size() < length) {
      std::size_t got = 0;
      const std::size_t want = std::min(step, length - out.size());
      *result = reader.ReadAt(offset + static_cast<std::int64_t>(out.size()), {buffer.data(), want}, &got);
      if (!result->ok()) break;
      out.append(reinterpret_cast<const char*>(buffer.data()), got);
      if (got < want) break;
    }
    return out;
  }
};

TEST_F(EntryReaderTest, TheEndOfABigStoredEntryReadsAboutThatMuchOfTheContainer) {
  constexpr std::size_t kSize = 48 << 20;
  constexpr std::size_t kTail = 1 << 20;
  const std::string bytes = PatternBytes(kSize, 7);
  const std::string container = Encrypt({MakeFile("big.bin", bytes)});
  const std::string tail = bytes.substr(kSize - kTail);
  // Every read of the file is a block of the buffer's size at most beyond what is asked for.
  constexpr std::int64_t kMostRead = kTail + 2 * platform::kDefaultFileBuffer;

  ReadCountingFileSystem counting(platform::RealFileSystem());
  auto handle = Open(container, counting);
  ASSERT_TRUE(handle);
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  ASSERT_EQ(reader->size(), static_cast<std::int64_t>(kSize));
  counting.bytesRead = 0;
  std::vector<std::uint8_t> out(kTail);
  std::size_t got = 0;
  ASSERT_EQ(reader->ReadAt(kSize - kTail, out, &got), Result());
  EXPECT_EQ(got, kTail);
  EXPECT_EQ(std::string(out.begin(), out.end()), tail);
  EXPECT_GE(counting.bytesRead, static_cast<std::int64_t>(kTail));
  EXPECT_LE(counting.bytesRead, kMostRead);

  // The same range streamed.
  counting.bytesRead = 0;
  StringSink sink;
  StreamTarget target{sink, "sink", PathOf("")};
  target.offset = kSize - kTail;
  StreamedEntry streamed;
  ASSERT_EQ(handle->StreamEntry(0, target, &streamed), Result());
  EXPECT_EQ(sink.bytes, tail);
  EXPECT_EQ(streamed.size, static_cast<std::int64_t>(kTail));
  EXPECT_LE(counting.bytesRead, kMostRead + 2 * static_cast<std::int64_t>(kRecordSize) * 2);
}

// Ranges that start and end at the edges of blocks, of the entry and past it, for a stored, a
// compressed and an empty entry, through the reader and as a streamed range.
TEST_F(EntryReaderTest, RangesGiveTheBytesOfAWholeDecryption) {
  const std::string odd = std::string(50000, 'r') + PatternBytes(50007, 3);  // 100007 bytes
  const std::vector<std::string> files{MakeFile("odd.txt", odd), MakeFile("empty.txt", "")};
  for (const CompressionMode mode : {CompressionMode::kStore, CompressionMode::kZip}) {
    const std::string container = Encrypt(files, mode, mode == CompressionMode::kZip ? "zip.code" : "store.code");
    auto handle = Open(container, platform::RealFileSystem());
    ASSERT_TRUE(handle);
    for (std::int32_t index : {0, 1}) {
      const std::string& whole = index == 0 ? odd : std::string();
      const auto size = static_cast<std::int64_t>(whole.size());
      std::unique_ptr<EntryReader> reader;
      ASSERT_EQ(handle->OpenEntry(index, &reader), Result());
      EXPECT_EQ(reader->size(), size);
      const struct {
        std::int64_t offset;
        std::int64_t length;
      } ranges[] = {{0, 0},        {0, 1},         {0, size},      {0, size + 10}, {15, 2},        {16, 16},
                    {17, 4095},    {4095, 4098},   {65535, 70000}, {size - 1, 10}, {size, 5},      {size + 100, 5},
                    {size / 2, 1}, {size / 3, size}};
      for (const auto& r : ranges) {
        if (r.offset < 0) continue;  // the empty entry has no last byte
        SCOPED_TRACE(std::string(mode == CompressionMode::kZip ? "compressed" : "stored") + " entry " +
                     std::to_string(index) + " at " + std::to_string(r.offset) + " for " + std::to_string(r.length));
        const std::string expected =
            r.offset >= size ? std::string() : whole.substr(static_cast<std::size_t>(r.offset), static_cast<std::size_t>(r.length));
        Result read;
        EXPECT_EQ(ReadThrough(*reader, r.offset, static_cast<std::size_t>(std::max<std::int64_t>(r.length, 0)), 4000, &read),
                  expected);
        EXPECT_EQ(read, Result());

        StringSink sink;
        StreamTarget target{sink, "sink", PathOf("")};
        target.offset = r.offset;
        target.length = r.length;
        StreamedEntry streamed;
        EXPECT_EQ(handle->StreamEntry(index, target, &streamed), Result());
        EXPECT_EQ(sink.bytes, expected);
        EXPECT_EQ(streamed.size, static_cast<std::int64_t>(expected.size()));
      }
    }
  }
}

// A compressed entry larger than what its reader keeps: reading ahead, small steps back, a jump
// before what is kept (which starts again), and the end.
TEST_F(EntryReaderTest, ACompressedEntryIsReadAheadBackAndFromTheStartAgain) {
  const std::size_t size = kInflatedKept + kInflatedKept / 2 + 13;
  std::string bytes = PatternBytes(size, 5);
  for (std::size_t i = 0; i < size; i += 3) bytes[i] = 'z';  // something for deflate to do
  const std::string container = Encrypt({MakeFile("large.txt", bytes)}, CompressionMode::kZip);
  auto handle = Open(container, platform::RealFileSystem());
  ASSERT_TRUE(handle);
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  const std::int64_t end = static_cast<std::int64_t>(size);
  const struct {
    std::int64_t offset;
    std::size_t length;
  } reads[] = {
      {0, 131072},                    // from the start
      {131072 + 4096, 131072},        // a little ahead
      {4096, 8192},                   // a step back into what is kept
      {end - 4096, 8192},             // to the end, past what was kept at the start
      {end - 65536, 1000},            // back a little from the end
      {100, 1 << 20},                 // before what is kept: from the start again
      {static_cast<std::int64_t>(kInflatedKept) - 10, 3 * kInflatedKept / 2},  // across the ring's wrap
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(std::to_string(r.offset) + " for " + std::to_string(r.length));
    Result read;
    const std::string got = ReadThrough(*reader, r.offset, r.length, r.length, &read);
    EXPECT_EQ(read, Result());
    EXPECT_TRUE(got == bytes.substr(static_cast<std::size_t>(r.offset), r.length));
  }
}

TEST_F(EntryReaderTest, ACompressedEntryWhoseDataDoNotUnpackIsDamagedAtTheLatestWhereItEnds) {
  const std::string bytes = std::string(100000, 'a') + PatternBytes(100000, 9);
  const std::string container = Encrypt({MakeFile("a.txt", bytes)}, CompressionMode::kZip);
  // A byte of the deflated data, past the archive's local header and the record.
  std::string damaged = Contents(container);
  const std::size_t at = kFirstRecordOffset + kRecordSize + 30 + 7 + 50000;
  damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
  WriteFile(Utf8(container), damaged);
  auto handle = Open(container, platform::RealFileSystem());
  ASSERT_TRUE(handle);
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  Result read;
  ReadThrough(*reader, 0, bytes.size(), 65536, &read);
  EXPECT_EQ(read.kind(), ResultKind::kDamaged);
  // The next read starts again, and fails the same way.
  ReadThrough(*reader, 0, bytes.size(), 65536, &read);
  EXPECT_EQ(read.kind(), ResultKind::kDamaged);
}

// Over a pipe, nothing can be read out of order: no reader, but a stored range read forward.
TEST_F(EntryReaderTest, APipeGivesNoReaderButARangeReadForward) {
  const std::string bytes = PatternBytes(300000, 11);
  const std::string container = Encrypt({MakeFile("first.bin", "first"), MakeFile("b.bin", bytes)});
#ifdef _WIN32
  const int fd = ::open(Utf8(container).c_str(), O_RDONLY | O_BINARY);  // Windows has no O_CLOEXEC
#else
  const int fd = ::open(Utf8(container).c_str(), O_RDONLY | O_CLOEXEC);
#endif
  ASSERT_GE(fd, 0);
  {
    platform::StandardInputFileSystem pipe(platform::RealFileSystem(), "-", fd,
                                           platform::StandardInputFileSystem::Mode::kForwardOnly);
    auto handle = Open("-", pipe);
    ASSERT_TRUE(handle);
    std::unique_ptr<EntryReader> reader;
    EXPECT_EQ(handle->OpenEntry(1, &reader).kind(), ResultKind::kUnsupported);
    StringSink sink;
    StreamTarget target{sink, "sink", PathOf("")};
    target.offset = 100001;
    target.length = 50000;
    StreamedEntry streamed;
    EXPECT_EQ(handle->StreamEntry(1, target, &streamed), Result());
    EXPECT_TRUE(sink.bytes == bytes.substr(100001, 50000));
  }
  ::close(fd);
}

}  // namespace
}  // namespace tvx::testing
