#include "platform/process.h"

#include <unistd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <langinfo.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

extern char** environ;

namespace platform {

std::string ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

namespace {

// Name -> the value before the override; nothing when the variable was not set.
std::map<std::string, std::optional<std::string>>& Originals() {
  static std::map<std::string, std::optional<std::string>> originals;
  return originals;
}

}  // namespace

void OverrideForThisProcess(const std::string& name, const std::string& value) {
  auto& originals = Originals();
  if (!originals.contains(name)) {
    const char* before = std::getenv(name.c_str());
    originals[name] = before ? std::optional<std::string>(before) : std::nullopt;
  }
  setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> ChildEnvironment() {
  const auto& originals = Originals();
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!originals.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : originals) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

void ExitImmediately(int code) { ::_exit(code); }

// Real-time scheduling needs privileges an ordinary user lacks, and the program that asks ends
// within moments anyway: nothing to gain here.
void RaiseToHighestPriority() {}

ProcessLockResult LockForProcessLifetime(const std::string& path) {
  int fd;
  do {
    // Read access is enough for flock, and lets a lock file of another owner still be locked.
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ProcessLockResult::kUnavailable;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return ProcessLockResult::kAcquired;  // the descriptor stays open until the end
  const int error = errno;
  ::close(fd);
  errno = error;
  return error == EWOULDBLOCK ? ProcessLockResult::kHeldByAnother : ProcessLockResult::kUnavailable;
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::uint32_t CurrentThreadId() {
  // gettid is a real system call each time; the id never changes for a thread.
  thread_local const std::uint32_t id = static_cast<std::uint32_t>(gettid());
  return id;
}

namespace {

bool CodesetIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

bool SelectUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && CodesetIsUtf8()) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && CodesetIsUtf8();
}

}  // namespace platform
