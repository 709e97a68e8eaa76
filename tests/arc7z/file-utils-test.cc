// Folder chains, forced deletion, lookup, names and the archive file's entry.
#include <gtest/gtest.h>

#include "arc7z/arc-exception.h"
#include "arc7z/file-utils.h"
#include "fixtures.h"
#include "platform/file.h"

namespace arc7z {
namespace {

namespace fs = std::filesystem;
using test::wide;

// The cases run in order and share one folder, so the second "a/b/c" checks that a chain which
// already exists counts as success. "file" and "file/sub" fail because a regular file stands where
// a folder is needed. The file must survive both attempts.
TEST(FileUtils, CreateFolderChain) {
  test::TempDir dir;
  test::writeFile(dir / "file", "x");
  fs::create_directories(dir / "exists");
  const struct {
    std::string path;  // below the temp folder
    bool succeeds;
  } cases[] = {
      {"exists", true},    {"a/b/c", true}, {"d/e/", true},    {"f//g", true}, {"file", false},
      {"file/sub", false}, {"a/b/c", true}, {"h\\i\\j", true},  // one name on Linux, three levels on Windows
  };
  for (const auto& c : cases) {
    EXPECT_EQ(createFolderChain(wide(dir.path() / c.path)), c.succeeds) << c.path;
    if (c.succeeds) {
      EXPECT_TRUE(fs::is_directory(dir.path() / c.path)) << c.path;
    }
  }
  // The root already exists and counts as made. An empty path is refused.
  EXPECT_TRUE(createFolderChain(L"/"));
  EXPECT_FALSE(createFolderChain(L""));
  EXPECT_TRUE(fs::is_regular_file(dir / "file"));
}

// Far more levels than a path may have: refused at once with the system's reason, nothing made,
// where a walk up level by level would take time and memory in the square of their number.
TEST(FileUtils, PathsOfHundredsOfThousandsOfLevelsAreRefusedOrResolvedInOnePass) {
  test::TempDir dir;
  std::string levels;
  // 450000 levels of "a/" make a path of about 900000 characters, far beyond any system's path
  // limit.
  for (int i = 0; i < 450000; ++i) levels += "a/";
  const std::string deep = dir.path().string() + "/" + levels + "b";
  platform::Error error;
  EXPECT_FALSE(createFolderChain(platform::Utf8ToWide(deep), &error));
  EXPECT_EQ(error.code, test::kWindows ? 206 : ENAMETOOLONG);  // ERROR_FILENAME_EXCED_RANGE
  // The refusal must leave nothing behind, not even the first levels.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // Even at this depth the path resolves: the existing temp folder is canonicalized and the
  // missing rest is appended as written.
  EXPECT_EQ(resolvedPath(deep), *platform::CanonicalPath(dir.path().string()) + "/" + levels + "b");
}

TEST(FileUtils, DeleteFileForceRemovesReadOnlyFilesAndLinksButNotFolders) {
  test::TempDir dir;
  test::writeFile(dir / "ro", "x");
  // Read-only, so a plain delete alone might not be enough; the forced one must still remove it.
  fs::permissions(dir / "ro", fs::perms(0444));
  EXPECT_TRUE(deleteFileForce(wide(dir / "ro")));
  EXPECT_FALSE(fs::exists(dir / "ro"));

  fs::create_directories(dir / "folder");
  // Folders are refused even though they exist, and a missing path is a failure rather than a
  // no-op.
  EXPECT_FALSE(deleteFileForce(wide(dir / "folder")));
  EXPECT_FALSE(deleteFileForce(wide(dir / "missing")));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));

  if (test::kWindows) GTEST_SKIP() << "MinGW's std::filesystem makes no symbolic links, nor does Wine";
  test::writeFile(dir / "target", "stays");
  fs::permissions(dir / "target", fs::perms(0444));
  fs::create_symlink(dir / "target", dir / "link");
  EXPECT_TRUE(deleteFileForce(wide(dir / "link")));
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  // Removing the link must not change the target's permissions, so whatever deleteFileForce does
  // to make a file writable is not applied through a link.
  EXPECT_EQ(fs::status(dir / "target").permissions(), fs::perms(0444));
}

TEST(FileUtils, FindFileInfoSeesFilesFoldersAndDanglingLinks) {
  test::TempDir dir;
  // A colon is an ordinary character on Linux; on Windows it would name a stream of "a".
  const std::string name = test::kWindows ? "a.stream" : "a:stream";
  test::writeFile(dir / name, "12345");
  fs::create_directories(dir / "sub");
  FileItem entry;
  // The name comes back exactly as stored, colon included.
  ASSERT_TRUE(findFileInfo(wide(dir / name), entry));
  EXPECT_EQ(entry.name(), platform::Utf8ToWide(name));
  EXPECT_EQ(entry.size(), 5u);
  EXPECT_FALSE(entry.isFolder());
  ASSERT_TRUE(findFileInfo(wide(dir / "sub"), entry));
  EXPECT_TRUE(entry.isFolder());
  EXPECT_FALSE(findFileInfo(wide(dir / "missing"), entry));
  EXPECT_TRUE(findFileInfo(L"/", entry));
  EXPECT_TRUE(entry.isFolder());

  if (test::kWindows) GTEST_SKIP() << "MinGW's std::filesystem makes no symbolic links, nor does Wine";
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  // A link whose target is missing is still found, so the lookup looks at the link itself rather
  // than following it.
  EXPECT_TRUE(findFileInfo(wide(dir / "dangling"), entry));
}

TEST(FileUtils, ResolvedPathTakesTheMissingPartAsWritten) {
  test::TempDir dir;
  fs::create_directories(dir / "real");
  // Expected results start from canonical paths, because the temp folder itself may lie behind a
  // link.
  const std::string root = *platform::CanonicalPath(dir.path().string());
  const std::string systemRoot = *platform::CanonicalPath(dir.path().root_path().string());
  const struct {
    fs::path path;
    std::string resolved;
  } cases[] = {
      {dir.path() / "real", root + "/real"},
      {dir.path() / "real" / "missing" / "file", root + "/real/missing/file"},
      {dir.path() / "missing" / "", root + "/missing"},
      {dir.path() / "missing" / ".." / "real" / "file", root + "/real/file"},
      {dir.path() / "missing" / "deeper" / ".." / ".." / "file", root + "/file"},
      // Below the root, whose own name ends in its separator ("/", or "C:/" on Windows).
      {dir.path().root_path() / "cvl-missing-name", systemRoot + "cvl-missing-name"},
  };
  // A ".." after a missing part is applied to the text: "missing/deeper/../.." cancels both levels
  // and leaves the temp folder, so "file" lands directly in it.
  for (const auto& c : cases) {
    EXPECT_EQ(resolvedPath(c.path.string()), c.resolved) << c.path;
  }
}

TEST(FileUtils, FileName) {
  const struct {
    const wchar_t* path;
    bool withExtension;
    const wchar_t* name;
  } cases[] = {
      {L"/game/pkg.7z", true, L"pkg.7z"},
      {L"/game/pkg.7z", false, L"pkg"},
      {L"./cvl/game.tar.gz", false, L"game.tar"},
      {L"C:\\games\\pkg.7z", false, L"pkg"},
      {L"mixed/sep\\name.txt", true, L"name.txt"},
      {L"/dir.d/noext", false, L"noext"},
      {L"plain", false, L"plain"},
      {L"/trailing/", true, L""},
      {L"", false, L""},
  };
  // Without the extension only the last dot's suffix goes ("game.tar.gz" becomes "game.tar"). A
  // dot in a folder name is not an extension, either separator splits the path, and a trailing
  // separator leaves an empty name.
  for (const auto& c : cases) {
    EXPECT_EQ(fileName(c.path, c.withExtension), c.name) << c.path << " " << c.withExtension;
  }
}

TEST(FileItem, DescribesTheFileOrThrowsForAMissingOne) {
  test::TempDir dir;
  test::writeFile(dir / "pkg.7z", std::string(300, 'z'));
  // The time is set 48 hours back so that it cannot match the moment the file was written.
  const fs::file_time_type mtime = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(dir / "pkg.7z", mtime);
  const FileItem item(wide(dir / "pkg.7z"));
  EXPECT_EQ(item.name(), L"pkg.7z");
  EXPECT_EQ(item.size(), 300u);
  EXPECT_FALSE(item.isFolder());
  // Only the low 16 bits are compared.
  EXPECT_EQ(item.attributes() & 0xFFFF, kAttribArchive | kAttribUnixExtension);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::file_clock::to_sys(fs::last_write_time(dir / "pkg.7z")).time_since_epoch())
                      .count();
  // The item keeps 100-ns ticks, so the expected value is truncated to them: a time ending in
  // ...123456789 ns is expected as ...123456700.
  EXPECT_EQ(nanosecondsFromFileTime(item.lastWriteTime()), ns / 100 * 100);

  // A trailing separator is accepted, and path() returns the folder without it.
  const FileItem folder(wide(dir.path()) + L"/");
  EXPECT_TRUE(folder.isFolder());
  EXPECT_EQ(folder.path(), wide(dir.path()));

  const std::wstring missing = wide(dir / "missing.7z");
  try {
    // A missing file cannot be described, so the constructor throws instead of making an empty
    // item.
    FileItem nothing(missing);
    FAIL();
  } catch (const ArcException& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid path '" + (dir / "missing.7z").string() + "'!");
    EXPECT_EQ(static_cast<UInt32>(e.errorCode()), 0x80070002u);  // ENOENT
  }
}

TEST(FileTimes, ConvertBothWaysIncludingBefore1970) {
  const struct {
    Int64 ns;
    UInt64 ticks;
  } cases[] = {{0, 116444736000000000ull},
               {1'700'000'000'123'456'700, 116444736000000000ull + 17'000'000'001'234'567ull},
               {-100, 116444736000000000ull - 1}};
  for (const auto& c : cases) {
    const FILETIME t = fileTimeFromNanoseconds(c.ns);
    // Each tick is 100 ns: the second case adds 1'700'000'000'123'456'700 / 100 =
    // 17'000'000'001'234'567 ticks. -100 ns lies one tick before the zero point, and the round
    // trip must restore it exactly.
    EXPECT_EQ((UInt64{t.dwHighDateTime} << 32) | t.dwLowDateTime, c.ticks) << c.ns;
    EXPECT_EQ(nanosecondsFromFileTime(t), c.ns);
  }
}

}  // namespace
}  // namespace arc7z
