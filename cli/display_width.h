// How many terminal columns a character takes: two for wide East Asian characters and most emoji,
// none for combining marks. Thread-safe.
#pragma once

namespace tvx::cli {

// The columns `codePoint` takes on a terminal; a character the terminal cannot show counts one
// (tvx shows such characters escaped).
int CharacterColumns(char32_t codePoint);

}  // namespace tvx::cli
