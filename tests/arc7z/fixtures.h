#pragma once
// Shared pieces of the archive layer's tests: files, the archives made when the tests were built
// (make-archives.sh), what each system shows of a file's permissions, and a run without root's
// privileges.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/file.h"
#include "support/files.h"
#include "support/temp-dir.h"

namespace arc7z::test {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

inline std::wstring wide(const fs::path& path) { return platform::Utf8ToWide(path.string()); }

inline void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// The folder of the archives made when the tests were built. Absolute from the start: tests
// change the current folder, and under Wine a path from the root means the current drive's.
inline const fs::path kArchives = fs::absolute(CVL_TEST_ARCHIVES);

inline fs::path archive(const std::string& name) { return kArchives / fs::u8path(name); }

struct Entry {
  fs::file_type type;
  fs::perms perms;
  std::string bytes;
  std::int64_t mtime;  // nanoseconds: MinGW's std::filesystem keeps whole seconds only
  bool operator==(const Entry&) const = default;
};

// Everything below `root` that an unpacking must reproduce, with the permissions the process's
// umask leaves of them. Folder times are left out: the files written into a folder move its time.
inline std::map<std::string, Entry> snapshot(const fs::path& root, fs::perms umask = fs::perms::none) {
  std::map<std::string, Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const auto status = item.symlink_status();
    Entry e{status.type(), status.permissions() & ~umask, {}, {}};
    if (status.type() == fs::file_type::regular) {
      e.bytes = ReadFile(item.path());
      e.mtime = platform::StatusOf(item.path().string(), platform::LinkPolicy::kNoFollow)->modificationTime;
    }
    entries.emplace(fs::relative(item.path(), root).string(), std::move(e));
  }
  return entries;
}

// An unpacking's snapshot holds every entry of the expected one, each alike, and nothing more.
inline void expectSameTree(const std::map<std::string, Entry>& expected, const std::map<std::string, Entry>& unpacked) {
  EXPECT_EQ(unpacked.size(), expected.size());
  for (const auto& [path, entry] : expected) {
    const auto found = unpacked.find(path);
    ASSERT_NE(found, unpacked.end()) << path;
    EXPECT_TRUE(found->second == entry) << path;
  }
}

// What std::filesystem shows of a file or folder the layer gave the POSIX mode `mode`. Windows
// keeps only the READONLY attribute, which the layer sets on files without the owner's write bit
// and which shows as 0444 (else 0666); folders show as 0777.
inline fs::perms shownPermissions(fs::perms mode, bool folder = false) {
  if (!kWindows) return mode;
  if (folder) return fs::perms::all;
  return (mode & fs::perms::owner_write) == fs::perms::none ? fs::perms(0444) : fs::perms(0666);
}

// What a body run as an unprivileged user returned, or why it could not run.
struct UnprivilegedRun {
  std::string result;
  std::string skipReason;
};

// Runs `body` as a user without privileges, so that permission checks apply to it. When the
// tests run as root, a child process takes the ids of `nobody` (65534) and `tree` becomes
// its own, as a player's game folder is; otherwise the body runs here. On Windows it runs here
// too: the READONLY attribute binds every user there, administrators as well.
inline UnprivilegedRun asUnprivilegedUser(const fs::path& tree, const std::function<std::string()>& body) {
#if defined(_WIN32)
  (void)tree;
  return {body(), ""};
#else
  if (::geteuid() != 0) return {body(), ""};
  constexpr uid_t kNobody = 65534;
  if (::lchown(tree.c_str(), kNobody, kNobody) != 0) return {"", "cannot hand the folder to uid 65534"};
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return {"", "cannot hand the folder to uid 65534"};
  }
  int channel[2];
  if (::pipe(channel) != 0) return {"", "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string message;
    int code = 0;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      message = std::string("cannot switch to uid 65534: ") + std::strerror(errno);
      code = 3;
    } else {
      message = body();
    }
    for (std::size_t done = 0; done < message.size();) {
      const ssize_t n = ::write(channel[1], message.data() + done, message.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(code);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return {"", message};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"", "the unprivileged child failed"};
  return {message, ""};
#endif
}

}  // namespace arc7z::test
