#include "staging/deflate_or_store.h"

#include <zlib.h>

#include "staging/block_deflate.h"

namespace tvx::staging {
namespace {

// The first block must save this share of itself for the file to be deflated: data that shrink
// less (media, archives, encrypted files) cost far more to deflate and inflate than they save.
constexpr std::int64_t kFirstBlockSaving = 64;  // 1/64, some 1.6%

FormOutcome FromStatus(BlockDeflater::Status status, const BlockDeflater& blocks) {
  switch (status) {
    case BlockDeflater::Status::kStopped: return {ZipStatus::kStopped};
    case BlockDeflater::Status::kSourceFailed: return {ZipStatus::kSourceFailed, blocks.reason()};
    case BlockDeflater::Status::kSourceChanged: return {ZipStatus::kSourceChanged};
    default: return {ZipStatus::kStreamFailed};  // zlib failed: out of memory
  }
}

// Reports the bytes packed so far to `progress`, each byte once over both tries.
class Reported {
 public:
  explicit Reported(ZipProgress* progress) : progress_(progress) {}
  bool CarryOn() { return !progress_ || progress_->Advanced(0); }
  bool Reach(std::int64_t packed) {
    if (!progress_ || packed <= reported_) return true;
    const std::int64_t more = packed - reported_;
    reported_ = packed;
    return progress_->Advanced(more);
  }

 private:
  ZipProgress* progress_;
  std::int64_t reported_ = 0;
};

}  // namespace

FormOutcome DeflateOrStore(platform::File& source, std::int64_t size, FormSink& sink, ZipProgress* progress,
                           unsigned workers) {
  const std::int64_t start = source.Tell();
  if (start < 0) return {ZipStatus::kSourceFailed, source.LastError()};
  Reported reported(progress);
  auto carryOn = [&reported] { return reported.CarryOn(); };

  std::uint32_t crc = 0;  // of nothing
  std::int64_t in = 0;
  {
    BlockDeflater blocks(source, size, BlockDeflater::Work::kDeflate, workers, carryOn);
    std::int64_t out = 0;
    bool text = false;
    for (;;) {
      BlockDeflater::Block block;
      const BlockDeflater::Status status = blocks.Next(&block);
      if (status == BlockDeflater::Status::kEnd) {
        return {ZipStatus::kOk, platform::Error::kOk, DataForm::kDeflated, crc, out, text};
      }
      if (status != BlockDeflater::Status::kBlock) return FromStatus(status, blocks);
      const auto input = static_cast<std::int64_t>(block.input.size());
      const auto output = static_cast<std::int64_t>(block.output.size());
      // Deflated data stay smaller than the file's bytes so far, or the file is stored: the
      // stored bytes then outnumber what was written, as the sink is promised.
      const std::int64_t margin = in == 0 ? input / kFirstBlockSaving : 0;
      if (out + output + margin >= in + input) break;
      if (in == 0) {
        if (!sink.Begin(DataForm::kDeflated)) return {ZipStatus::kStreamFailed};
        text = block.text;
      }
      if (!sink.Write(block.output.data(), block.output.size())) return {ZipStatus::kStreamFailed};
      crc = static_cast<std::uint32_t>(crc32_combine(crc, block.crc, static_cast<z_off_t>(input)));
      in += input;
      out += output;
      if (!reported.Reach(in)) return {ZipStatus::kStopped};
    }
  }

  // Stored, from the start (the blocks read ahead are read again).
  if (!source.Seek(start, platform::SeekFrom::kBegin)) return {ZipStatus::kSourceFailed, source.LastError()};
  if (!sink.Begin(DataForm::kStored)) return {ZipStatus::kStreamFailed};
  // The checksum runs here: it is cheaper than handing the blocks to other cores, whose caches
  // they would then have to leave again for the writing.
  BlockDeflater blocks(source, size, BlockDeflater::Work::kChecksum, 0, carryOn);
  crc = 0;
  std::int64_t stored = 0;
  for (;;) {
    BlockDeflater::Block block;
    const BlockDeflater::Status status = blocks.Next(&block);
    if (status == BlockDeflater::Status::kEnd) break;
    if (status != BlockDeflater::Status::kBlock) return FromStatus(status, blocks);
    if (!sink.Write(block.input.data(), block.input.size())) return {ZipStatus::kStreamFailed};
    const auto input = static_cast<std::int64_t>(block.input.size());
    crc = static_cast<std::uint32_t>(crc32_combine(crc, block.crc, static_cast<z_off_t>(input)));
    stored += input;
    if (!reported.Reach(stored)) return {ZipStatus::kStopped};
  }
  return {ZipStatus::kOk, platform::Error::kOk, DataForm::kStored, crc, stored};
}

}  // namespace tvx::staging
