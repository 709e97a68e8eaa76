#pragma once
// What survives a power cut: the system keeps written data and new names in memory for a while,
// and only a flush puts them on the disk. A file's own data is flushed through its open File
// (File::flushData); the names a folder holds (made, renamed or removed in it) through the folder.
#include <string>

#include "platform/error.h"

namespace platform {

// The folder's entries on the disk before returning.
bool FlushFolder(const std::string& path, Error* error = nullptr);

}  // namespace platform
