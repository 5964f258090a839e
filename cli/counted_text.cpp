// The counted words of tvx's summaries.
#include "cli/counted_text.h"

namespace tvx::cli {

std::string Files(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

std::string FilesAndFolders(std::size_t files, std::size_t folders) {
  if (folders == 0) return Files(files);
  return Files(files) + " and " + std::to_string(folders) + (folders == 1 ? " folder" : " folders");
}

}  // namespace tvx::cli
