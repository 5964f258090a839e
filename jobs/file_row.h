// FileRow: one file of the main dialog's file lists, a chosen source file or an entry of a
// previewed container. Plain data with no Qt, so the dialog, its list and the encrypt job share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::jobs {

struct FileRow {
  std::int32_t number = 0;  // the list row's item data: from 1 for sources, entry position for entries
  std::string name;         // narrow (GB18030) file name
  std::uint64_t size = 0;   // bytes
  std::int64_t time = 0;    // seconds since 1970 (a sealed entry's may lie before); for sources the last-access time
  std::string path;         // narrow full path; for entries the path packed with it
  // A folder: a chosen source folder (size the sum of its files), or a sealed entry that is one.
  bool folder = false;
  // Sealed entries only: the place below the output folder ("a/b.txt"), narrow; empty otherwise.
  std::string treePath = {};
};

using FileRowList = std::vector<FileRow>;

}  // namespace tvx::jobs
