// The overwrite question of tvx decrypt --ask, asked on a stream pair.
#include "cli/overwrite_question.h"

#include "cli/text.h"
#include "engine/legacy/decoder.h"

namespace tvx::cli {

OverwriteChoice AskOverwriteChoice(std::FILE* in, std::FILE* out, const std::string& path, bool offerRename) {
  for (;;) {
    std::fprintf(out,
                 "当前文件%s已存在，是否覆盖？ (%s exists already: overwrite it?)\n"
                 "  y 是 (yes), n 否 (no), %sa 全是 (yes to all), o 全否 (no to all): ",
                 TerminalSafe(DisplayText(path)).c_str(), Quoted(DisplayText(path)).c_str(),
                 offerRename ? "r 改名 (rename: restore under the next free name), " : "");
    std::fflush(out);
    char line[64];
    // At the end of input or on a read error, the default choice is returned: kNo without rename,
    // so the file is kept.
    if (!std::fgets(line, sizeof line, in)) return {};
    std::string answer(line);
    // Drops the line end (LF or CR LF) and trailing spaces, so "y \r\n" reads as y. A blank line
    // becomes empty and matches nothing, so the loop asks again.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) {
      answer.pop_back();
    }
    if (answer == "y" || answer == "Y") return {OverwriteAnswer::kYes};
    if (answer == "n" || answer == "N") return {OverwriteAnswer::kNo};
    if (answer == "a" || answer == "A") return {OverwriteAnswer::kYesToAll};
    if (answer == "o" || answer == "O") return {OverwriteAnswer::kNoToAll};
    // Rename answers kNo to the engine and sets rename. It is accepted only when offered;
    // otherwise "r" asks again.
    if (offerRename && (answer == "r" || answer == "R")) return {OverwriteAnswer::kNo, true};
  }
}

}  // namespace tvx::cli
