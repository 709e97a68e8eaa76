/*
 * Opens path for writing as a binary C stream, emptied or appended to as from says, and refuses a
 * link in the last component. When fdopen fails, the descriptor is closed and errno kept.
 */
#include "platform/file-stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::FILE* OpenFileStreamForWriting(const std::string& path, WriteFrom from) {
  const int keep = from == WriteFrom::end ? O_APPEND : O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | keep | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, from == WriteFrom::end ? "ab" : "wb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace platform
