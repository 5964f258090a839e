#include "staging/zip_io.h"

#include <cstdint>

namespace tvx::staging {
namespace {
ZipFileIo* Self(voidpf opaque) { return static_cast<ZipFileIo*>(opaque); }
}  // namespace

ZipFileIo::ZipFileIo(platform::File& file) : file_(file) {
  functions_.zopen64_file = &ZipFileIo::Open;
  functions_.zread_file = &ZipFileIo::Read;
  functions_.zwrite_file = &ZipFileIo::Write;
  functions_.ztell64_file = &ZipFileIo::Tell;
  functions_.zseek64_file = &ZipFileIo::Seek;
  functions_.zclose_file = &ZipFileIo::Close;
  functions_.zerror_file = &ZipFileIo::Error;
  functions_.opaque = this;
}

void ZipFileIo::Fail() {
  if (failed_) return;
  failed_ = true;
  reason_ = file_.LastError();
}

// The file is opened (or created exclusively) by the caller, so the zip library only borrows it.
voidpf ZipFileIo::Open(voidpf opaque, const void*, int) { return &Self(opaque)->file_; }

uLong ZipFileIo::Read(voidpf opaque, voidpf, void* buffer, uLong size) {
  ZipFileIo* self = Self(opaque);
  std::int64_t n = self->file_.Read(buffer, size);
  if (n < 0) {
    self->Fail();
    return 0;
  }
  return static_cast<uLong>(n);
}

// A failed write is remembered and not reported: minizip's writer leaks its header buffer when a
// write fails while an item is being opened. Later writes are dropped; the caller sees failed()
// and throws the archive away.
uLong ZipFileIo::Write(voidpf opaque, voidpf, const void* buffer, uLong size) {
  ZipFileIo* self = Self(opaque);
  if (!self->failed_ && !self->file_.Write(buffer, size)) self->Fail();
  return size;
}

ZPOS64_T ZipFileIo::Tell(voidpf opaque, voidpf) {
  ZipFileIo* self = Self(opaque);
  std::int64_t position = self->file_.Tell();
  if (position < 0) {
    self->Fail();
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(position);
}

long ZipFileIo::Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  ZipFileIo* self = Self(opaque);
  platform::SeekFrom from;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: from = platform::SeekFrom::kBegin; break;
    case ZLIB_FILEFUNC_SEEK_CUR: from = platform::SeekFrom::kCurrent; break;
    case ZLIB_FILEFUNC_SEEK_END: from = platform::SeekFrom::kEnd; break;
    default: return -1;
  }
  // Offsets relative to the current position or the end come as the two's complement of
  // negative numbers.
  if (!self->file_.Seek(static_cast<std::int64_t>(offset), from)) {
    self->Fail();
    return -1;
  }
  return 0;
}

int ZipFileIo::Close(voidpf opaque, voidpf) {
  ZipFileIo* self = Self(opaque);
  if (!self->file_.Close()) {
    self->Fail();
    return -1;
  }
  return 0;
}

int ZipFileIo::Error(voidpf opaque, voidpf) { return Self(opaque)->failed_ ? 1 : 0; }

}  // namespace tvx::staging
