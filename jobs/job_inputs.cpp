#include "jobs/job_inputs.h"

#include <optional>

#include "platform/narrow_text.h"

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

std::string JobPassword(const QString& password) { return ToNarrow(password.trimmed()); }

std::uint32_t ReadTimeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

EncryptJob MakeEncryptJob(const QString& password, const std::string& outputFile,
                          CompressionMode compressionMode, std::span<const std::string> sourceRows) {
  EncryptJob job;
  job.password = JobPassword(password);
  job.outputPath = outputFile;
  job.compressionMode = compressionMode;
  for (std::size_t k = 0; k + 5 <= sourceRows.size(); k += 5) {
    job.sources.push_back({sourceRows[k + 4], ReadTimeNumber(sourceRows[k + 3])});
  }
  return job;
}

}  // namespace tvx::jobs
