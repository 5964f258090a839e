// Terminal text in the locale's character set: tvx composes its text in UTF-8, and under a
// locale of another character set (GB18030) a converting stream sits in front of the terminal's.
#pragma once

#include <cstdio>
#include <memory>

namespace tvx::cli {

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using OwnedStream = std::unique_ptr<std::FILE, StreamCloser>;

// A stream that takes UTF-8 text and writes it to `target` in the system's character set, or
// null when that character set is UTF-8 (write to `target` itself then). Closing it flushes
// `target` and leaves it open. `unbuffered` makes it hand every write on at once, as standard
// error does. A character split between two writes is converted once whole; a byte that starts
// no UTF-8 character is written as "?".
OwnedStream OpenSystemTextStream(std::FILE* target, bool unbuffered);

}  // namespace tvx::cli
