// minizip's file functions over a ByteStream, so every byte the zip library reads or writes goes
// through the caller's stream (and its file system's fault injection). One ZipStreamIo serves one
// archive on one thread.
#pragma once

#include <ioapi.h>

#include "platform/file_system.h"
#include "staging/byte_stream.h"

namespace tvx::staging {

class ZipStreamIo {
 public:
  // `stream` must stay alive until the zip reader or writer has been closed.
  explicit ZipStreamIo(ByteStream& stream);
  ZipStreamIo(const ZipStreamIo&) = delete;
  ZipStreamIo& operator=(const ZipStreamIo&) = delete;

  // The functions to hand to zipOpen2_64 or unzOpen2_64; the path given there is ignored.
  zlib_filefunc64_def* functions() { return &functions_; }
  // True when any read, write, seek or close failed. Write failures are only reported here, never
  // to minizip, so a writer must check this before it trusts the archive.
  bool failed() const { return failed_; }
  // The operating system's reason for the first failure (kOk while nothing failed).
  platform::Error reason() const { return reason_; }

 private:
  static voidpf Open(voidpf opaque, const void* path, int mode);
  static uLong Read(voidpf opaque, voidpf stream, void* buffer, uLong size);
  static uLong Write(voidpf opaque, voidpf stream, const void* buffer, uLong size);
  static ZPOS64_T Tell(voidpf opaque, voidpf stream);
  static long Seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
  static int Close(voidpf opaque, voidpf stream);
  static int Error(voidpf opaque, voidpf stream);

  void Fail();

  ByteStream& stream_;
  zlib_filefunc64_def functions_{};
  bool failed_ = false;
  platform::Error reason_ = platform::Error::kOk;
};

}  // namespace tvx::staging
