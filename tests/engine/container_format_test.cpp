// The header and record texts, their widths and padding, and the shared reading procedures.
#include "engine/classic/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace tvx {
namespace {

// Keeps every byte, including NULs and bytes above 0x7F.
std::string AsText(const std::uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The header is a 20-byte tag, a 20-digit zero-padded count, a 256-byte folder right-aligned with
// spaces, and eight 0x11 bytes, 304 bytes in all.
TEST(ContainerFormatTest, HeaderTextWidthsAndPadding) {
  std::uint8_t block[kHeaderSize];
  ASSERT_TRUE(FormatContainerHeader(3, "/home/\xD5\xC5/docs", block));
  std::string text = AsText(block, kHeaderSize);
  EXPECT_EQ(text.substr(0, 20), "TVDataEncodeFiles600");
  EXPECT_EQ(text.substr(20, 20), "00000000000000000003");
  std::string folder = text.substr(40, 256);
  // Field widths count bytes, not characters. The 13-byte folder, which includes two non-ASCII
  // bytes, gets 243 leading spaces.
  EXPECT_EQ(folder, std::string(256 - 13, ' ') + "/home/\xD5\xC5/docs");  // right-aligned, bytes counted
  EXPECT_EQ(text.substr(296), std::string(8, '\x11'));

  std::int64_t count = -1;
  ASSERT_TRUE(ParseContainerHeader(block, &count));
  EXPECT_EQ(count, 3);
}

// An empty folder becomes 256 spaces, and exactly 256 bytes still fit. 257 bytes, a negative count
// and a count of 2^31 are all refused.
TEST(ContainerFormatTest, HeaderRefusesWhatDoesNotFit) {
  std::uint8_t block[kHeaderSize];
  EXPECT_TRUE(FormatContainerHeader(0, "", block));
  EXPECT_EQ(AsText(block + 40, 256), std::string(256, ' '));
  EXPECT_TRUE(FormatContainerHeader(0, std::string(256, 'f'), block));
  EXPECT_FALSE(FormatContainerHeader(0, std::string(257, 'f'), block));
  EXPECT_FALSE(FormatContainerHeader(-1, "", block));
  EXPECT_FALSE(FormatContainerHeader(std::int64_t{1} << 31, "", block));
}

// The record is a 2-digit kind, four 16-digit fields (source size, data size, stored size, time
// stamp), then name and path, each 256 bytes right-aligned with spaces. Fourteen 0x11 bytes follow
// the 578 text bytes, for 592 in all.
TEST(ContainerFormatTest, RecordRoundTripWithExactLayout) {
  EntryRecord record;
  record.kind = EntryKind::kZipped;
  record.sourceSize = 5;
  record.dataSize = 130;
  // StoredSizeFor rounds up to whole 16-byte blocks, so 130 becomes 144.
  record.storedSize = StoredSizeFor(130);
  // The largest 32-bit value still fits the 16-digit field.
  record.timeStamp = 4294967295u;
  record.name = "\xB1\xA8\xB8\xE6.txt";  // two GB18030 characters and an extension
  record.path = "/tmp/\xB1\xA8\xB8\xE6.txt";
  std::uint8_t block[kRecordSize];
  ASSERT_TRUE(FormatEntryRecord(record, block));
  std::string text = AsText(block, kRecordSize);
  EXPECT_EQ(text.substr(0, 2), "01");
  EXPECT_EQ(text.substr(2, 16), "0000000000000005");
  EXPECT_EQ(text.substr(18, 16), "0000000000000130");
  EXPECT_EQ(text.substr(34, 16), "0000000000000144");
  EXPECT_EQ(text.substr(50, 16), "0000004294967295");
  EXPECT_EQ(text.substr(66, 256), std::string(256 - 8, ' ') + record.name);
  EXPECT_EQ(text.substr(322, 256), std::string(256 - 13, ' ') + record.path);
  EXPECT_EQ(text.substr(578), std::string(14, '\x11'));

  EntryRecord back = ParseEntryRecord(block);
  EXPECT_EQ(back.kind, EntryKind::kZipped);
  EXPECT_EQ(back.sourceSize, 5);
  EXPECT_EQ(back.dataSize, 130);
  EXPECT_EQ(back.storedSize, 144);
  EXPECT_EQ(back.timeStamp, 4294967295u);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(back.path, record.path);

  // A kind no writer makes is kept as read, for the reader to refuse.
  std::memcpy(block, "07", 2);
  EXPECT_EQ(ParseEntryRecord(block).kind, static_cast<EntryKind>(7));
}

TEST(ContainerFormatTest, RecordNameEdges) {
  std::uint8_t block[kRecordSize];
  EntryRecord record;
  // A leading space in the path merges with the padding, and the reader strips the trailing ones,
  // so "  spaced  " reads back as "spaced".
  record.name = std::string(256, 'n');  // fills the field with no leading space
  record.path = "  spaced  ";           // readers strip what does not survive
  ASSERT_TRUE(FormatEntryRecord(record, block));
  EXPECT_EQ(block[66], 'n');
  EntryRecord back = ParseEntryRecord(block);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(back.path, "spaced");

  // Each of these is refused: a field over 256 bytes, a number above kMaxStoredNumber, a negative
  // size, a kind of 2 or -1, and a NUL that the text format cannot carry.
  struct Bad {
    const char* what;
    EntryRecord record;
  } bad[] = {
      {"name over 256", {EntryKind::kPlain, 0, 0, 0, 0, std::string(257, 'n'), "p"}},
      {"path over 256", {EntryKind::kPlain, 0, 0, 0, 0, "n", std::string(257, 'p')}},
      {"size of 17 digits", {EntryKind::kPlain, kMaxStoredNumber + 1, 0, 0, 0, "n", "p"}},
      {"negative size", {EntryKind::kPlain, 0, -16, 0, 0, "n", "p"}},
      {"unknown kind", {static_cast<EntryKind>(2), 0, 0, 0, 0, "n", "p"}},
      {"negative kind", {static_cast<EntryKind>(-1), 0, 0, 0, 0, "n", "p"}},
      {"NUL inside a name", {EntryKind::kPlain, 0, 0, 0, 0, std::string("a\0b", 3), "p"}},
  };
  for (const auto& b : bad) EXPECT_FALSE(FormatEntryRecord(b.record, block)) << b.what;
  // kMaxStoredNumber is accepted in every numeric field at once.
  EXPECT_TRUE(
      FormatEntryRecord({EntryKind::kPlain, kMaxStoredNumber, kMaxStoredNumber, kMaxStoredNumber, 0, "n", "p"}, block));
}

// The record is written field by field; its bytes must stay those of the printf format every
// container was written with.
TEST(ContainerFormatTest, RecordTextIsThatOfTheFormatString) {
  const std::string utf8Name = "\xE6\x96\x87\xE4\xBB\xB6 \xF0\x9F\x93\x81.txt";  // three- and four-byte
  // Adds three-byte characters while they fit, 85 of them for 255 bytes, then one 'x' to fill
  // exactly 256, so the field has no padding.
  const std::string fullUtf8 = [] {
    std::string text;
    while (text.size() + 3 <= 256) text += "\xE4\xB8\xAD";
    return text + std::string(256 - text.size(), 'x');
  }();
  const EntryRecord cases[] = {
      {EntryKind::kPlain, 0, 0, 0, 0, "", ""},
      {EntryKind::kZipped, kMaxStoredNumber, kMaxStoredNumber, kMaxStoredNumber, 4294967295u, "n", "/p/n"},
      {EntryKind::kPlain, 1, 1, 16, 1, std::string(256, 'n'), std::string(256, 'p')},
      {EntryKind::kPlain, 8191, 8191, 8192, 1765999999u, utf8Name, "/home/\xD5\xC5/" + utf8Name},
      {EntryKind::kZipped, 1000000000000000, 999999999999999, 1000000000000000, 1000000000u, fullUtf8, ""},
      {EntryKind::kPlain, 10, 100, 112, 9, " lead", "trail "},
      {EntryKind::kPlain, 123456789, 5368709120, 5368709120, 42, std::string(255, 'a'), "\xFF\x80\x01"},
  };
  for (const EntryRecord& record : cases) {
    char expected[kRecordTextSize + 1];
    // %.2d and %.16llu zero-pad to a minimum digit count, and %256s right-aligns in 256 bytes.
    // snprintf must return exactly kRecordTextSize, so no case widens a field.
    ASSERT_EQ(std::snprintf(expected, sizeof expected, "%.2d%.16llu%.16llu%.16llu%.16lu%256s%256s",
                            static_cast<int>(record.kind), static_cast<unsigned long long>(record.sourceSize),
                            static_cast<unsigned long long>(record.dataSize),
                            static_cast<unsigned long long>(record.storedSize),
                            static_cast<unsigned long>(record.timeStamp), record.name.c_str(), record.path.c_str()),
              kRecordTextSize)
        << record.name;
    std::uint8_t block[kRecordSize];
    ASSERT_TRUE(FormatEntryRecord(record, block)) << record.name;
    EXPECT_EQ(AsText(block, kRecordTextSize), std::string(expected, kRecordTextSize)) << record.name;
    EXPECT_EQ(AsText(block + kRecordTextSize, kRecordSize - kRecordTextSize),
              std::string(kRecordSize - kRecordTextSize, '\x11'));
  }

  // A refused record leaves the block as it was.
  std::uint8_t block[kRecordSize];
  // The block is filled with 0xAB beforehand, so a refused record must not write even one byte.
  std::memset(block, 0xAB, sizeof block);
  EXPECT_FALSE(FormatEntryRecord({EntryKind::kPlain, 0, 0, 0, 0, std::string(257, 'n'), ""}, block));
  EXPECT_FALSE(FormatEntryRecord({EntryKind::kPlain, kMaxStoredNumber + 1, 0, 0, 0, "n", ""}, block));
  EXPECT_EQ(AsText(block, kRecordSize), std::string(kRecordSize, '\xAB'));
}

// Sizes round up to a multiple of 16: 1 becomes 16, 17 becomes 32 and 4097 becomes 4112. Zero and
// multiples of 16 stay as they are.
TEST(ContainerFormatTest, StoredSizes) {
  struct Case {
    std::int64_t data, stored;
  } cases[] = {{0, 0}, {1, 16}, {5, 16}, {16, 16}, {17, 32}, {4096, 4096}, {4097, 4112}, {5368709120, 5368709120}};
  for (const auto& c : cases) EXPECT_EQ(StoredSizeFor(c.data), c.stored) << c.data;
}

// The first ten digits decide the kind; after the legacy digits, the remaining bytes do not
// matter. Ten bytes or fewer are unreadable, while twelve suffice.
TEST(ContainerFormatTest, ClassifyMarker) {
  struct Case {
    std::string bytes;
    MarkerKind kind;
  } cases[] = {
      {"7064345821\x01\x02", MarkerKind::kClassic},
      {"7064345821" + std::string(500, '\xFF'), MarkerKind::kClassic},
      {"7064384352??", MarkerKind::kLegacy},  // damaged rest does not matter
      {std::string("7064384352\0\0", 12), MarkerKind::kLegacy},
      {"7064345822ab", MarkerKind::kNotContainer},
      {"PK\x03\x04zipzipzip", MarkerKind::kNotContainer},
      {"7064345821", MarkerKind::kUnreadable},  // only 10 bytes
      {"", MarkerKind::kUnreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyMarker(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.kind)
        << c.bytes;
  }
  std::uint8_t marker[kMarkerSize];
  // The given bytes follow the classic digits, the first of them at index 10.
  MakeMarker(marker, 0xAB, 0xCD);
  EXPECT_EQ(AsText(marker, 10), "7064345821");
  EXPECT_EQ(marker[10], 0xAB);
  EXPECT_EQ(ClassifyMarker(marker, sizeof marker), MarkerKind::kClassic);
}

// Spaces are skipped, and a minus sign counts even after zeros. Text of 19 or more digits gives 0
// instead of overflowing, while 18 digits still parse. Other characters are not rejected, as "1a"
// giving 59 shows.
TEST(ContainerFormatTest, ParseDecimal64) {
  struct Case {
    std::string text;
    std::int64_t value;
  } cases[] = {
      {"0000000000001234", 1234},
      {"0000000000000000", 0},
      {"", 0},
      {"    ", 0},
      {"  42  ", 42},
      {"-5", -5},
      {"000-5", -5},
      {"1234567890123456789", 0},   // 19 digits
      {"12345678901234567890", 0},  // 20 digits
      {"123456789012345678", 123456789012345678},
      {"9999999999999999", 9999999999999999},
      {"5368709120", 5368709120},
      {"1a", 59},  // characters are not checked: 1*10 + ('a' - '0')
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal64(c.text), c.value) << "'" << c.text << "'";
}

// 4999 characters come back whole, but 5000 give no value.
TEST(ContainerFormatTest, FormatTextLimit) {
  EXPECT_EQ(FormatText("%s-%d", "a", 7), "a-7");
  EXPECT_EQ(FormatText("%s", std::string(4999, 'x').c_str())->size(), 4999u);
  EXPECT_FALSE(FormatText("%s", std::string(5000, 'x').c_str()).has_value());
}

class ContainerFileTest : public ::testing::Test {
 protected:
  // Writes a marker, a sealed header for `count` and one sealed record with `password`.
  std::string WriteContainer(const std::string& password, std::int64_t count, const EntryRecord& record) {
    // The same key and IV seal both the header and the record.
    KeyAndIv keys = DeriveKeyAndIv(password);
    std::uint8_t marker[kMarkerSize], header[kHeaderSize], rec[kRecordSize];
    MakeMarker(marker, 0, 0);
    EXPECT_TRUE(FormatContainerHeader(count, "/src", header));
    EncipherHeader(keys, header);
    AesContext context;
    EXPECT_TRUE(FormatEntryRecord(record, rec));
    // EncipherRecord leaves the context just past the record, so the 16 data bytes continue the
    // same stream. ReadEntryRecord must leave its context at that same point.
    EncipherRecord(keys, context, rec);
    std::string bytes = AsText(marker, sizeof marker) + AsText(header, sizeof header) + AsText(rec, sizeof rec);
    std::string data = "hello world, 16b";
    AesCtrApply(context, reinterpret_cast<std::uint8_t*>(data.data()), reinterpret_cast<const std::uint8_t*>(data.data()), 16);
    bytes += data;
    std::string path = dir_.File("c.code");
    testing::WriteFile(path, bytes);
    return path;
  }
  testing::TempDir dir_;
};

TEST_F(ContainerFileTest, ReadsHeaderRecordAndData) {
  EntryRecord record{EntryKind::kPlain, 16, 16, 16, 1368000000u, "a.txt", "/src/a.txt"};
  std::string path = WriteContainer("pass", 1, record);
  auto file = platform::RealFileSystem().OpenForRead(path);
  ASSERT_TRUE(file);
  ASSERT_EQ(ClassifyMarker(*file), MarkerKind::kClassic);
  // Blanks around the password are dropped, so "  pass " opens a container made with "pass".
  KeyAndIv keys = DeriveKeyAndIv("  pass ");
  std::int64_t count = -1;
  std::uint8_t plain[kHeaderSize];
  ASSERT_EQ(ReadContainerHeader(*file, keys, &count, plain), ReadStatus::kOk);
  EXPECT_EQ(count, 1);
  // The decrypted header comes back, filler bytes included.
  EXPECT_EQ(AsText(plain + 296, 8), std::string(8, '\x11'));
  AesContext context;
  EntryRecord back;
  ASSERT_EQ(ReadEntryRecord(*file, keys, context, &back), ReadStatus::kOk);
  EXPECT_EQ(back.name, "a.txt");
  EXPECT_EQ(back.timeStamp, 1368000000u);
  // After the first record is read, the file stands at the start of that entry's data.
  EXPECT_EQ(file->Tell(), kFirstRecordOffset + kRecordSize);
  std::uint8_t data[16];
  ASSERT_EQ(file->Read(data, 16), 16);
  AesCtrApply(context, data, data, 16);
  EXPECT_EQ(AsText(data, 16), "hello world, 16b");
}

TEST_F(ContainerFileTest, WrongPasswordReadsNoCount) {
  std::string path = WriteContainer("right", 1, {EntryKind::kPlain, 16, 16, 16, 0, "a", "b"});
  auto file = platform::RealFileSystem().OpenForRead(path);
  ASSERT_TRUE(file);
  ASSERT_EQ(ClassifyMarker(*file), MarkerKind::kClassic);
  std::int64_t count = -7;
  EXPECT_EQ(ReadContainerHeader(*file, DeriveKeyAndIv("wrong"), &count), ReadStatus::kWrongPassword);
  // A wrong password leaves the caller's count untouched.
  EXPECT_EQ(count, -7);
}

TEST_F(ContainerFileTest, ShortFilesAreUnreadable) {
  std::string path = WriteContainer("p", 1, {EntryKind::kPlain, 16, 16, 16, 0, "a", "b"});
  std::string bytes = testing::ReadFile(path);
  KeyAndIv keys = DeriveKeyAndIv("p");
  // At 100 bytes the cut falls inside the header, which then reads as unreadable. At one byte
  // short of the first record's end, the header reads but the record does not.
  for (size_t cut : {size_t{100}, size_t{kFirstRecordOffset + 591}}) {
    testing::WriteFile(path, bytes.substr(0, cut));
    auto file = platform::RealFileSystem().OpenForRead(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(ClassifyMarker(*file), MarkerKind::kClassic);
    std::int64_t count = 0;
    ReadStatus header = ReadContainerHeader(*file, keys, &count);
    if (cut < kFirstRecordOffset) {
      EXPECT_EQ(header, ReadStatus::kUnreadable);
      continue;
    }
    ASSERT_EQ(header, ReadStatus::kOk);
    AesContext context;
    EntryRecord record;
    EXPECT_EQ(ReadEntryRecord(*file, keys, context, &record), ReadStatus::kUnreadable);
  }
}

// Twenty nines exceed int64, which holds at most 19 digits. The header parser clamps the count to
// INT64_MAX, unlike ParseDecimal64, which gives 0 for such text.
TEST_F(ContainerFileTest, HugeCountSaturatesInsteadOfOverflowing) {
  std::uint8_t header[kHeaderSize];
  ASSERT_TRUE(FormatContainerHeader(0, "", header));
  std::memcpy(header + 20, "99999999999999999999", 20);
  std::int64_t count = 0;
  ASSERT_TRUE(ParseContainerHeader(header, &count));
  EXPECT_EQ(count, INT64_MAX);
}

}  // namespace
}  // namespace tvx
