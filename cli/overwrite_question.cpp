#include "cli/overwrite_question.h"

#include "cli/text.h"
#include "engine/legacy/decoder.h"

namespace tvx::cli {

OverwriteAnswer AskOverwrite(std::FILE* in, std::FILE* out, const std::string& path) {
  for (;;) {
    std::fprintf(out,
                 "当前文件%s已存在，是否覆盖？ (%s exists already: overwrite it?)\n"
                 "  y 是 (yes), n 否 (no), a 全是 (yes to all), o 全否 (no to all) [y]: ",
                 DisplayText(path).c_str(), Quoted(DisplayText(path)).c_str());
    std::fflush(out);
    char line[64];
    if (!std::fgets(line, sizeof line, in)) return OverwriteAnswer::kNo;
    std::string answer(line);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) {
      answer.pop_back();
    }
    if (answer.empty() || answer == "y" || answer == "Y") return OverwriteAnswer::kYes;
    if (answer == "n" || answer == "N") return OverwriteAnswer::kNo;
    if (answer == "a" || answer == "A") return OverwriteAnswer::kYesToAll;
    if (answer == "o" || answer == "O") return OverwriteAnswer::kNoToAll;
  }
}

}  // namespace tvx::cli
