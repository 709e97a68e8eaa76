#include "platform/dynamic-library.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// dlopen and dlsym have no number of their own: Windows' stands in, with the loader's sentence.
void KeepLoaderError(int code, Error* error) {
  const char* why = ::dlerror();
  if (error != nullptr) *error = Error{ErrorKind::kOther, code, why != nullptr ? why : ErrorText(code)};
}

// RTLD_LOCAL keeps the plug-in's exports (SysAllocString, VariantClear, ...) from binding
// anything loaded later. RTLD_DEEPBIND would also protect the plug-in from our symbols, but
// AddressSanitizer refuses it; the project simply exports no such names.
void* Open(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

// Whether what is left to read of `fd` is exactly `expected`.
bool ReadsAs(int fd, std::span<const unsigned char> expected) {
  unsigned char buffer[64 * 1024];
  std::size_t at = 0;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == expected.size();
    const auto count = static_cast<std::size_t>(n);
    if (count > expected.size() - at || std::memcmp(buffer, expected.data() + at, count) != 0) return false;
    at += count;
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

void LoadSystemLibrariesFromSystemFolderOnly() {}

bool DynamicLibrary::load(const std::string& path, Error* error) {
  unload();
  handle_ = Open(path);
  if (handle_ == nullptr) KeepLoaderError(kErrorModuleNotFound, error);
  return handle_ != nullptr;
}

DynamicLibrary::Check DynamicLibrary::loadIfHolds(const std::string& path, std::span<const unsigned char> expected,
                                                  Error* error) {
  unload();
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) != expected.size() || !ReadsAs(file.get(), expected)) {
    return Check::kDiffers;
  }
  // The descriptor's own name is the file that was read, whatever the path names by now.
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  handle_ = Open(self);
  if (handle_ != nullptr) return Check::kLoaded;
  KeepLoaderError(kErrorModuleNotFound, error);
  // The sentence names the file as the caller knows it.
  if (error != nullptr) {
    if (const auto at = error->message.find(self); at != std::string::npos)
      error->message.replace(at, self.size(), path);
  }
  return Check::kFailed;
}

void* DynamicLibrary::symbol(const char* name, Error* error) const {
  ::dlerror();  // an earlier failure's words must not stand for this one
  void* address = handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
  if (address == nullptr) KeepLoaderError(kErrorProcedureNotFound, error);
  return address;
}

void DynamicLibrary::unload() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace platform
