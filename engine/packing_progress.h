// The progress of a file being packed (deflated or stored into an entry), in bytes of the file,
// and the cancel taken between its blocks. One per packed file, on the thread that writes it.
#pragma once

#include <cstdint>

#include "engine/cancel_flag.h"
#include "engine/progress_counter.h"
#include "staging/zip_stream.h"

namespace tvx {

class PackingProgress final : public ZipProgress {
 public:
  PackingProgress(ProgressCounter& progress, CancelToken cancel) : progress_(progress), cancel_(cancel) {}
  bool Advanced(std::int64_t bytes) override {
    progress_.Count(bytes);
    progress_.PostIfChanged();
    return !cancel_.Take();
  }

 private:
  ProgressCounter& progress_;
  CancelToken cancel_;
};

}  // namespace tvx
