#pragma once
// Paths as the file system compares them.
#include <string>
#include <string_view>

namespace platform {

// A form of the UTF-8 `path` under which two texts that name the same file by the file system's
// name rules are equal (links are not resolved): names that differ only in case are one file on
// Windows, two on Linux. Separators are left as they are.
std::string PathKey(std::string_view path);

}  // namespace platform
