#include "jobs/job_inputs.h"

#include <cstdlib>
#include <optional>

#include "platform/narrow_text.h"
#include "platform/secrets.h"

namespace tvx::jobs {

namespace {

// GB18030 has a form for every character, so valid UTF-8 always converts: only a system without a
// GB18030 converter fails here, and nothing the dialog shows or opens would work on it.
std::string NarrowFromValidUtf8(std::string_view utf8) {
  std::optional<std::string> narrow = platform::Utf8ToNarrow(utf8);
  if (!narrow) std::abort();
  return std::move(*narrow);
}

}  // namespace

std::string ToNarrow(const QString& text) {
  if (std::optional<std::string> narrow = platform::Utf16ToNarrow(text.toStdU16String())) {
    return *narrow;
  }
  // toUtf8 replaces lone surrogates, after which the text is valid UTF-8.
  const QByteArray utf8 = text.toUtf8();
  return NarrowFromValidUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string ToNarrow(const Utf8Text& text) { return NarrowFromValidUtf8(text.utf8()); }

QString FromNarrow(std::string_view text) {
  if (std::optional<std::u16string> wide = platform::NarrowToUtf16(text)) {
    return QString::fromStdU16String(*wide);
  }
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Password JobPassword(const QString& password) {
  // toUtf8 replaces lone surrogates, so the text is always UTF-8; trimmed here, once.
  QByteArray utf8 = password.trimmed().toUtf8();
  std::optional<Password> typed = Password::FromUtf8(std::string_view(utf8.constData(), utf8.size()));
  platform::WipeMemory(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return typed ? std::move(*typed) : Password();
}

EncryptJob MakeEncryptJob(const QString& password, const std::string& outputFile,
                          CompressionMode compressionMode, std::span<const FileRow> sourceRows) {
  EncryptJob job;
  job.password = JobPassword(password);
  job.outputPath = outputFile;
  job.compressionMode = compressionMode;
  // A source's time is its last-access time, never before 1970: the record's 32 bits hold it.
  for (const FileRow& row : sourceRows) job.sources.push_back({row.path, static_cast<std::uint32_t>(row.time)});
  return job;
}

}  // namespace tvx::jobs
