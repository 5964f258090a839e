// The private copies a worker job works on, taken from the dialog on the user-interface thread
// when the job starts, so the dialog may change its own members while the job runs. Also the text
// conversions between the dialog's wide text and the engine's narrow text. Thread-safe.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/encrypt_source.h"
#include "engine/password.h"
#include "engine/sealed/format.h"
#include "engine/utf8_text.h"
#include "jobs/file_row.h"

namespace tvx::jobs {

// Wide text to narrow text (GB18030); a character the code page cannot hold (a lone surrogate)
// becomes U+FFFD first, so the conversion never fails.
std::string ToNarrow(const QString& text);
// Text a listing shows, for the rows, which hold narrow text; never fails either.
std::string ToNarrow(const Utf8Text& text);
// Narrow text to wide text; bytes that are not GB18030 are read as UTF-8 with replacements.
QString FromNarrow(std::string_view text);

// The password as the jobs and the preview hand it to the engine: leading and trailing white
// space removed (here, once), as typed.
Password JobPassword(const QString& password);

struct EncryptJob {
  std::vector<EncryptSource> sources;  // in row order
  std::string outputPath;
  CompressionMode compressionMode = CompressionMode::kStore;
  Password password;  // the job ends with its copy, wiped
  // The sealed format instead of the classic one; its sources may be folders.
  bool sealed = false;
  KdfCost cost = DefaultKdfCost();
};

struct DecryptJob {
  std::string containerPath;
  std::string outputFolder;
  Password password;
  std::vector<std::int32_t> selection;  // entry positions; empty means every entry
};

struct DeletionJob {
  std::string containerPath;
  Password password;
  std::vector<std::int32_t> selection;  // entry positions to remove
};

struct OpenJob {
  std::string containerPath;
  std::string folder;  // an empty folder of the private folder, which the entry is restored into
  Password password;
  std::int32_t entry = 0;  // the entry's position
};

struct AddJob {
  std::string containerPath;
  std::vector<EncryptSource> sources;
  CompressionMode compressionMode = CompressionMode::kStore;
  Password password;
};

// One source per row, with the row's path and time.
EncryptJob MakeEncryptJob(const QString& password, const std::string& outputFile,
                          CompressionMode compressionMode, std::span<const FileRow> sourceRows);

}  // namespace tvx::jobs
