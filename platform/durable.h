#pragma once
// What survives a power cut: the system keeps written data and new names in memory for a while,
// and only a flush puts them on the disk. A file's own data is flushed through its open File
// (File::flushData); the names a folder holds (made, renamed or removed in it) through the folder.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/error.h"

namespace platform {

// The folder's entries on the disk before returning.
bool FlushFolder(const std::string& path, Error* error = nullptr);

// The data written so far through `stream` (one without a buffer of its own) on the disk; another
// thread may go on writing meanwhile.
bool FlushFileStream(std::FILE* stream, Error* error = nullptr);

// Cuts the file at `path` down to its first `size` bytes: what lies beyond a flushed part may be
// anything after a power cut.
bool TruncateFile(const std::string& path, std::uint64_t size, Error* error = nullptr);

}  // namespace platform
