#include <fcntl.h>
#include <unistd.h>

#include "platform/durable.h"
#include "platform/file.h"

namespace platform {

// fdatasync leaves out only what reading the data back does not need (times, for instance).
bool File::flushData(Error* error) { return Checked(::fdatasync(static_cast<int>(handle_)) == 0, error); }

bool FlushFolder(const std::string& path, Error* error) {
  const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return FailWithSystemError(false, error);
  const bool flushed = Checked(::fsync(folder) == 0, error);
  ::close(folder);
  return flushed;
}

bool FlushFileStream(std::FILE* stream, Error* error) { return Checked(::fdatasync(::fileno(stream)) == 0, error); }

bool TruncateFile(const std::string& path, std::uint64_t size, Error* error) {
  return Checked(::truncate(path.c_str(), static_cast<off_t>(size)) == 0, error);
}

}  // namespace platform
