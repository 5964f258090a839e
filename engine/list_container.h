// Reads a container's directory after checking the password, without decrypting file data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

// Appends, per entry and in container order, its name, its packed path, the low 32 bits of its
// source size and its time stamp. Returns the entry count, or -1 (cannot be read, damaged, not a
// container), -2 (older format, which cannot be listed), -3 (wrong password).
std::int32_t ListContainer(const std::string& containerPath, const std::string& password,
                           std::vector<std::string>& names, std::vector<std::string>& paths,
                           std::vector<std::uint32_t>& sizes, std::vector<std::uint32_t>& timeStamps);

}  // namespace tvx
