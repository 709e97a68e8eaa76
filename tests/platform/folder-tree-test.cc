// Removing a folder with everything below it.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "support/environment.h"
#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Utf8Path;

// Parent folders are made first because an ofstream cannot open a file in a missing folder; binary
// mode writes the text's bytes unchanged.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A tree as an unpacking leaves it: nested folders, empty ones, read-only files and folders.
void makeTree(const fs::path& root) {
  writeFile(root / "a/b/c/deep.txt", "deep");
  writeFile(root / "a/top.txt", "top");
  fs::create_directories(root / "empty/nested");
  writeFile(root / "locked/inside.ini", "locked");
  // Modes are set only after the files are written, since neither locked (0555) nor a/b (mode 0)
  // could take new entries afterwards.
  fs::permissions(root / "locked/inside.ini", fs::perms(0444));
  fs::permissions(root / "locked", fs::perms(0555));
  // With mode 0, a/b can be neither listed nor emptied as it stands, so the removal has to get
  // past that mode to leave nothing behind.
  fs::permissions(root / "a/b", fs::perms(0));
}

TEST(FolderTree, EverythingBelowGoesReadOnlyPartsIncluded) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "staging";
  makeTree(root);
#if defined(_WIN32)
  // The READONLY attribute binds every user.
  EXPECT_TRUE(platform::RemoveFolderTree(Utf8Path(root)));
  EXPECT_FALSE(fs::exists(root));
#else
  // Root removes whatever the modes say: the removal runs as a user without privileges.
  if (::geteuid() == 0) {
    // As root, the temporary folder and the whole tree are given to uid 65534 so that the child,
    // once it has taken that id, owns what it must remove; lchown changes an entry itself, never
    // what a link leads to.
    for (const auto& path : {dir.path(), root}) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 100 means the child could not drop to uid 65534, 0 a removal that succeeded and 1 one that
    // failed; the groups and the gid are changed before the uid, which would no longer be allowed
    // once the uid is gone.
    int result = 100;
    if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
      platform::Error error;
      result = platform::RemoveFolderTree(Utf8Path(root), &error) ? 0 : 1;
    }
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot switch to uid 65534";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(root));
#endif
  // The tree is gone by now, so this call finds an absent path and must still succeed.
  EXPECT_TRUE(platform::RemoveFolderTree(Utf8Path(root))) << "nothing there is nothing to remove";
}

#if !defined(_WIN32)
// MinGW's std::filesystem makes no symbolic links, nor does Wine.
TEST(FolderTree, LinksAreRemovedNeverFollowed) {
  testing_support::TempDir dir;
  writeFile(dir.path() / "outside/keep.txt", "keep");
  writeFile(dir.path() / "victim.txt", "victim");
  const fs::path root = dir.path() / "staging";
  fs::create_directories(root / "sub");
  // A link to a folder outside, a link to a file outside and a link to nothing: only the links may
  // go, never what they lead to.
  fs::create_directory_symlink(dir.path() / "outside", root / "sub/folder-link");
  fs::create_symlink(dir.path() / "victim.txt", root / "file-link");
  fs::create_symlink(dir.path() / "missing", root / "dangling");
  ASSERT_TRUE(platform::RemoveFolderTree(Utf8Path(root)));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(dir.path() / "outside/keep.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "victim.txt"));

  // A link or a file at the path itself is no folder to remove.
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "link");
  const struct {
    const char* name;
    int code;
  } refused[] = {{"link", ELOOP}, {"victim.txt", ENOTDIR}};
  for (const auto& c : refused) {
    platform::Error error;
    EXPECT_FALSE(platform::RemoveFolderTree(Utf8Path(dir.path() / c.name), &error)) << c.name;
    EXPECT_EQ(error.code, c.code) << c.name;
    EXPECT_FALSE(error.message.empty());
  }
  EXPECT_TRUE(fs::exists(dir.path() / "outside/keep.txt"));
  // A refused path is left as it was: the link still stands and what it leads to is untouched.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
}
#endif

}  // namespace
