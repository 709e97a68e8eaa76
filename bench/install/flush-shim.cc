// Preloaded into an install of the bench to take the install's flushes out again, so that one run
// measures the install with them against the same install without them: fdatasync (each file's
// data) and fsync of a folder (its entries) do nothing. With CVL_SHIM_SYNCFS a folder's fsync
// flushes its whole file system instead, which is what one syncfs before the client's rename
// would cost. The fsync of a regular file (the resume record) stays as it is.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int fdatasync(int fd) {
  (void)fd;
  return 0;
}

extern "C" int fsync(int fd) {
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
#ifdef CVL_SHIM_SYNCFS
    return syncfs(fd);
#else
    return 0;
#endif
  }
  const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}
