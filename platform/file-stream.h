#pragma once
// C streams over files the program writes itself, for libraries that write through one.
#include <cstdio>
#include <string>

namespace platform {

// Where writing begins in a file that exists already.
enum class WriteFrom { start, end };

// Opens `path` for writing raw bytes: created (permission bits 0666 through the umask), or
// emptied, or kept and written on at its end. A symbolic link in the last component is not
// followed: the open fails instead. No child process inherits the descriptor. Null on failure,
// with the system error number left in LastErrorNumber() of platform/file.h.
std::FILE* OpenFileStreamForWriting(const std::string& path, WriteFrom from = WriteFrom::start);

}  // namespace platform
