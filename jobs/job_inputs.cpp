#include "jobs/job_inputs.h"

#include <optional>

#include "platform/narrow_text.h"
#include "platform/secrets.h"

namespace tvx::jobs {

std::string ToNarrow(const QString& text) {
  if (std::optional<std::string> narrow = platform::Utf16ToNarrow(text.toStdU16String())) {
    return *narrow;
  }
  // toUtf8 replaces lone surrogates, after which every character has a GB18030 form.
  return platform::Utf8ToNarrow(text.toUtf8().toStdString()).value_or(std::string());
}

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
  for (const FileRow& row : sourceRows) job.sources.push_back({row.path, row.time});
  return job;
}

}  // namespace tvx::jobs
