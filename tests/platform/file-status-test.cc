#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using platform::LinkPolicy;

// The kind comes through the flags alone and the permissions through their own field, set-id and
// sticky bits included, whatever the system's own layout of the two.
TEST(FileStatus, KindAndPermissionsComeApart) {
  testing_support::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  fs::permissions(dir.path() / "file", static_cast<fs::perms>(0640));
  fs::create_directory(dir.path() / "folder");
  fs::permissions(dir.path() / "folder", static_cast<fs::perms>(03750));
  fs::create_symlink("file", dir.path() / "link");

  struct Case {
    const char* name;
    LinkPolicy links;
    bool folder, regular, symlink;
    std::uint32_t permissions;
  } cases[] = {
      {"file", LinkPolicy::kNoFollow, false, true, false, 0640},
      {"folder", LinkPolicy::kNoFollow, true, false, false, 03750},
      {"link", LinkPolicy::kFollow, false, true, false, 0640},
      {"link", LinkPolicy::kNoFollow, false, false, true, 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.links == LinkPolicy::kFollow ? " followed" : ""));
    const auto status = platform::StatusOf((dir.path() / c.name).string(), c.links);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->isDirectory, c.folder);
    EXPECT_EQ(status->isRegular, c.regular);
    EXPECT_EQ(status->isSymlink, c.symlink);
    EXPECT_EQ(status->permissions, c.permissions);
  }

  platform::File file;
  ASSERT_TRUE(file.openForReading((dir.path() / "file").string()));
  const auto status = file.status();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->isRegular);
  EXPECT_EQ(status->permissions, 0640u);
}

// What something else may have put at a file's place: only a regular file is opened, a link is
// not followed, and a pipe is refused at once whatever end is asked for, with no writer or reader
// at its other end to wait for. Nothing refused is emptied.
TEST(FileStatus, OnlyARegularFileIsOpenedAndAPipeIsRefusedWithoutAWait) {
  testing_support::TempDir dir;
  std::ofstream(dir.path() / "file") << "bytes";
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  fs::create_symlink("file", dir.path() / "link-to-file");
  fs::create_symlink("pipe", dir.path() / "link-to-pipe");
  const struct {
    const char* name;
    bool opened;
  } cases[] = {
      {"link-to-file", false}, {"link-to-pipe", false}, {"folder", false}, {"pipe", false}, {"file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / c.name).string();
    platform::File file;
    EXPECT_EQ(file.openRegularForReading(path), c.opened);
    for (const auto from : {platform::WriteFrom::kEnd, platform::WriteFrom::kStart}) {
      std::FILE* stream = platform::OpenFileStreamForWriting(path, from);
      EXPECT_EQ(stream != nullptr, c.opened);
      if (stream != nullptr) std::fclose(stream);
    }
    if (!c.opened) {
      EXPECT_EQ(fs::file_size(dir.path() / "file"), 5u) << "what a link leads to is not emptied";
    }
  }
  EXPECT_EQ(fs::file_size(dir.path() / "file"), 0u);
  const auto device = platform::StatusOf("/dev/null", LinkPolicy::kNoFollow);
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->isDevice);
  EXPECT_FALSE(device->isRegular);
  platform::File null;
  EXPECT_FALSE(null.openRegularForReading("/dev/null"));
}

}  // namespace
