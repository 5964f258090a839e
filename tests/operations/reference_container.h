// A second reader and writer of containers, made from docs/container-format.md alone, with
// another library's AES-128-CTR (reference_cipher.h): it shares no code with the engine, so a
// fault in the engine's format code cannot hide behind the same fault in the test. Works on whole
// files held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvx::reference {

struct Entry {
  int kind = 0;
  std::uint64_t sourceSize = 0;
  std::uint64_t dataSize = 0;
  std::uint64_t storedSize = 0;
  std::uint32_t timeStamp = 0;
  std::string name;  // narrow text, as stored (without the padding spaces)
  std::string path;
  std::string data;  // the meaningful data bytes (the reader keeps data size of them)
  // Writer only: when not empty, this replaces the 578-byte record text (to make damaged records).
  std::string rawText;
};

struct Container {
  std::string marker;  // the 12 plain bytes
  std::uint64_t count = 0;
  std::string folderField;  // the 256 bytes of the source folder field, padding spaces included
  std::string headerTail;   // the 8 bytes after the header text
  std::vector<Entry> entries;
};

// Parses a complete container. On damage (short file, wrong magic, bad sizes) returns nullopt and
// says why in *error.
std::optional<Container> Read(const std::string& bytes, const std::string& password, std::string* error);

struct WriteOptions {
  char filler[2] = {'\0', '\0'};
  std::string folder;                 // the source folder text
  std::optional<std::uint64_t> count;  // the header's count; the number of entries when absent
  // Writes only this many data bytes of each entry (the rest of the file is cut off) when set.
  std::optional<std::uint64_t> dataBytesWritten;
};

// Formats and encrypts a container; every entry's data is padded with zero bytes to a multiple
// of 16 and written (or cut as the options say).
std::string Write(const std::string& password, const std::vector<Entry>& entries, const WriteOptions& options = {});

// The 578-byte record text of `entry`, as the writer would format it.
std::string RecordText(const Entry& entry);

}  // namespace tvx::reference
