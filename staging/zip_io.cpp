#include "staging/zip_io.h"

#include <cstdint>

namespace tvx::staging {
namespace {
ZipStreamIo* Self(voidpf opaque) { return static_cast<ZipStreamIo*>(opaque); }
}  // namespace

ZipStreamIo::ZipStreamIo(ByteStream& stream) : stream_(stream) {
  functions_.zopen64_file = &ZipStreamIo::Open;
  functions_.zread_file = &ZipStreamIo::Read;
  functions_.zwrite_file = &ZipStreamIo::Write;
  functions_.ztell64_file = &ZipStreamIo::Tell;
  functions_.zseek64_file = &ZipStreamIo::Seek;
  functions_.zclose_file = &ZipStreamIo::Close;
  functions_.zerror_file = &ZipStreamIo::Error;
  functions_.opaque = this;
}

void ZipStreamIo::Fail() {
  if (failed_) return;
  failed_ = true;
  reason_ = stream_.LastError();
}

// The stream belongs to the caller; the zip library only borrows it.
voidpf ZipStreamIo::Open(voidpf opaque, const void*, int) { return &Self(opaque)->stream_; }

uLong ZipStreamIo::Read(voidpf opaque, voidpf, void* buffer, uLong size) {
  ZipStreamIo* self = Self(opaque);
  std::int64_t n = self->stream_.Read(buffer, size);
  if (n < 0) {
    self->Fail();
    return 0;
  }
  return static_cast<uLong>(n);
}

// A failed write is remembered and not reported: minizip's writer leaks its header buffer when a
// write fails while an item is being opened. Later writes are dropped; the caller sees failed()
// and throws the archive away.
uLong ZipStreamIo::Write(voidpf opaque, voidpf, const void* buffer, uLong size) {
  ZipStreamIo* self = Self(opaque);
  if (!self->failed_ && !self->stream_.Write(buffer, size)) self->Fail();
  return size;
}

ZPOS64_T ZipStreamIo::Tell(voidpf opaque, voidpf) {
  ZipStreamIo* self = Self(opaque);
  std::int64_t position = self->stream_.Tell();
  if (position < 0) {
    self->Fail();
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(position);
}

long ZipStreamIo::Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  ZipStreamIo* self = Self(opaque);
  platform::SeekFrom from;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: from = platform::SeekFrom::kBegin; break;
    case ZLIB_FILEFUNC_SEEK_CUR: from = platform::SeekFrom::kCurrent; break;
    case ZLIB_FILEFUNC_SEEK_END: from = platform::SeekFrom::kEnd; break;
    default: return -1;
  }
  // Offsets relative to the current position or the end come as the two's complement of
  // negative numbers.
  if (!self->stream_.Seek(static_cast<std::int64_t>(offset), from)) {
    self->Fail();
    return -1;
  }
  return 0;
}

int ZipStreamIo::Close(voidpf, voidpf) { return 0; }

int ZipStreamIo::Error(voidpf opaque, voidpf) { return Self(opaque)->failed_ ? 1 : 0; }

}  // namespace tvx::staging
