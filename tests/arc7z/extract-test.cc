// Unpacking real 7z archives, made by the 7z program, into folders.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-extractor.h"
#include "arc7z/arc-format.h"
#include "arc7z/file-utils.h"
#include "arc7z/sevenzip-library.h"
#include "platform/file.h"
#include "support/archive-writer.h"
#include "extract-fixture.h"

namespace arc7z {
namespace {

namespace fs = std::filesystem;
using test::ExtractTest;
using test::snapshot;
using test::wide;

// What `run` returns when it runs under the file-creation mask `mask`; Windows has no such mask.
template <class Run>
auto withUmask(unsigned mask, Run run) {
#if defined(_WIN32)
  (void)mask;
  return run();
#else
  const mode_t previous = ::umask(mask);
  auto result = run();
  ::umask(previous);
  return result;
#endif
}

TEST_F(ExtractTest, WholeTreeUnpacksIdentically) {
  // The tree the archive was made of: text, a large and a deep file, an empty file and empty
  // folders, names beyond ASCII, an executable and a read-only file, times in 100-ns steps.
  const fs::path src = test::archive("tree");
  const auto [message, code] = extract(test::archive("tree.7z"), wide(dir_ / "out"));
  ASSERT_EQ(message, "");
  EXPECT_EQ(code, 0);
  test::expectSameTree(snapshot(src, fs::perms(platform::ProcessUmask())), snapshot(dir_ / "out"));
}

TEST_F(ExtractTest, OutputFolderWithOrWithoutSeparatorOrEmpty) {
  const fs::path archive = test::archive("sub-file.7z");  // sub/f.txt
  EXPECT_EQ(extract(archive, wide(dir_ / "plain")).first, "");
  EXPECT_EQ(test::ReadFile(dir_ / "plain/sub/f.txt"), "f");
  EXPECT_EQ(extract(archive, wide(dir_ / "slash") + L"/").first, "");
  EXPECT_EQ(test::ReadFile(dir_ / "slash/sub/f.txt"), "f");
  EXPECT_FALSE(fs::exists(dir_ / "plainsub"));
  // The system's own separators ("\" on Windows), with levels above the folder that do not
  // exist yet, and with a separator at the end.
  const fs::path fresh = dir_.path() / "new" / "deeper";
  EXPECT_EQ(extract(archive, wide(fresh)).first, "");
  EXPECT_EQ(test::ReadFile(fresh / "sub/f.txt"), "f");
  const fs::path ending = dir_.path() / "fresh" / "";
  EXPECT_EQ(extract(archive, wide(ending)).first, "");
  EXPECT_EQ(test::ReadFile(ending / "sub/f.txt"), "f");

  const fs::path previous = fs::current_path();
  fs::create_directories(dir_ / "cwd");
  fs::current_path(dir_ / "cwd");
  const auto result = extract(archive, L"");
  fs::current_path(previous);
  EXPECT_EQ(result.first, "");
  EXPECT_EQ(test::ReadFile(dir_ / "cwd/sub/f.txt"), "f");
}

// Root writes wherever it likes: these run as a user without privileges.
TEST_F(ExtractTest, ExistingFilesAreReplacedEvenReadOnlyOnesAndOthersStay) {
  test::writeFile(dir_ / "out/config.ini", "old, longer content");
  fs::permissions(dir_ / "out/config.ini", fs::perms(0444));
  test::writeFile(dir_ / "out/user.sav", "mine");
  const auto run = test::asUnprivilegedUser(dir_.path(), [&] {
    return extract(test::archive("config-0640.7z"), wide(dir_ / "out")).first;  // config.ini "new", 0640
  });
  if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
  ASSERT_EQ(run.result, "");
  EXPECT_EQ(test::ReadFile(dir_ / "out/config.ini"), "new");
  EXPECT_EQ(fs::status(dir_ / "out/config.ini").permissions(), test::shownPermissions(fs::perms(0640)));
  EXPECT_EQ(test::ReadFile(dir_ / "out/user.sav"), "mine");
}

TEST_F(ExtractTest, ItemModesPassTheUmaskWithoutSetIdOrStickyBits) {
  if (test::kWindows) GTEST_SKIP() << "umask, set-id and sticky bits are POSIX facts";
  const struct {
    const char* name;
    bool folder;
    fs::perms under022;
    fs::perms under027;
  } cases[] = {
      // the mode each has in the archive
      {"open", false, fs::perms(0644), fs::perms(0640)},    // 0666
      {"tool", false, fs::perms(0755), fs::perms(0750)},    // 0777
      {"setuid", false, fs::perms(0755), fs::perms(0750)},  // 04755
      {"setid", false, fs::perms(0755), fs::perms(0750)},   // 06755
      {"shared", true, fs::perms(0755), fs::perms(0750)},   // 01777
      // Stored as a link (-snl) to "tool" with mode 0777; unpacked as a plain file with a new
      // file's mode (followed, it would be 0777).
      {"link", false, fs::perms(0644), fs::perms(0640)},
  };
  for (const unsigned mask : {022, 027}) {
    const fs::path out = dir_ / ("out" + std::to_string(mask));
    const auto [message, code] = withUmask(mask, [&] { return extract(test::archive("modes.7z"), wide(out)); });
    ASSERT_EQ(message, "");
    for (const auto& c : cases) {
      const auto status = fs::symlink_status(out / c.name);
      EXPECT_EQ(status.type(), c.folder ? fs::file_type::directory : fs::file_type::regular) << c.name;
      EXPECT_EQ(status.permissions(), mask == 022 ? c.under022 : c.under027) << c.name << " " << mask;
    }
  }
}

TEST_F(ExtractTest, ReadOnlyFolderGetsItsModeAfterItsFiles) {
  if (test::kWindows) GTEST_SKIP() << "Windows keeps a folder's access in ACLs, which the layer leaves alone";
  const auto run = test::asUnprivilegedUser(dir_.path(), [&] {
    return extract(test::archive("read-only-folder.7z"), wide(dir_ / "out")).first;  // ro/ 0555 with a file
  });
  if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
  ASSERT_EQ(run.result, "");
  EXPECT_EQ(test::ReadFile(dir_ / "out/ro/inside.txt"), "in");
  EXPECT_EQ(fs::status(dir_ / "out/ro").permissions(), fs::perms(0555));
}

TEST_F(ExtractTest, SecondUnpackReplacesWhatTheFirstLeftReadOnly) {
  // Both releases hold ro/ and ro/deeper/ with mode 0555 and ro/locked.ini with 0444; the first
  // has ro/deeper/level.dat, the second adds ro/deeper/new.dat and says "second" in each file.
  const auto run = test::asUnprivilegedUser(dir_.path(), [&] {
    const std::string first = extract(test::archive("read-only-first.7z"), wide(dir_ / "out")).first;
    // The install folder itself read-only too: it gets its mode back afterwards.
    fs::permissions(dir_ / "out", fs::perms(0555));
    return first + "|" + extract(test::archive("read-only-second.7z"), wide(dir_ / "out")).first;
  });
  if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
  ASSERT_EQ(run.result, "|");
  for (const char* name : {"ro/deeper/level.dat", "ro/deeper/new.dat", "ro/locked.ini"}) {
    EXPECT_EQ(test::ReadFile(dir_ / "out" / name), "second") << name;
  }
  EXPECT_EQ(fs::status(dir_ / "out/ro/locked.ini").permissions(), test::shownPermissions(fs::perms(0444)));
  EXPECT_EQ(fs::status(dir_ / "out/ro/deeper").permissions(), test::shownPermissions(fs::perms(0555), true));
  EXPECT_EQ(fs::status(dir_ / "out/ro").permissions(), test::shownPermissions(fs::perms(0555), true));
  EXPECT_EQ(fs::status(dir_ / "out").permissions(), test::shownPermissions(fs::perms(0555), true));
}

TEST_F(ExtractTest, ReadOnlyModeOrAttributeMakesAReadOnlyFile) {
  // Made on Unix, an item carries a POSIX mode in the high half of its attributes; made on
  // Windows, only the READONLY bit (0x1) beside ARCHIVE (0x20).
  const struct {
    const wchar_t* name;
    UInt32 attributes;
    bool readOnly;
  } cases[] = {
      {L"mode-0444", (0100444u << 16) | kAttribUnixExtension | kAttribArchive | kAttribReadOnly, true},
      {L"mode-0644", (0100644u << 16) | kAttribUnixExtension | kAttribArchive, false},
      {L"windows-read-only", kAttribArchive | kAttribReadOnly, true},
      {L"windows-writable", kAttribArchive, false},
  };
  std::vector<test::WrittenItem> items;
  for (const auto& c : cases) items.push_back({c.name, "data", false, c.attributes});
  test::writeFile(dir_ / "a.7z", test::sevenZipArchive(items));
  ASSERT_EQ(extract(dir_ / "a.7z", wide(dir_ / "out")).first, "");
  for (const auto& c : cases) {
    const fs::path file = dir_ / "out" / c.name;
    EXPECT_EQ(test::ReadFile(file), "data");
    const bool writable = (fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none;
    EXPECT_EQ(writable, !c.readOnly) << file;
  }
}

TEST_F(ExtractTest, EncryptedDataWithoutPasswordFails) {
  const fs::path archive = test::archive("encrypted.7z");  // secret.txt "payload", password S3cret
  const auto [message, code] = extract(archive, wide(dir_ / "out"));
  EXPECT_EQ(message, "Password is not defined");
  EXPECT_NE(code, 0);

  extractor_.setPassword(L"S3cret");
  ASSERT_EQ(extract(archive, wide(dir_ / "out2")).first, "");
  EXPECT_EQ(test::ReadFile(dir_ / "out2/secret.txt"), "payload");

  extractor_.setPassword(L"wrong");
  EXPECT_EQ(extract(archive, wide(dir_ / "out3")).first, "Data Error");
}

TEST_F(ExtractTest, DamagedItemFailsEarlierItemsStayAndTheDamagedOneIsRemoved) {
  // Stored, so each file's bytes are in the archive as they are: a.bin 4000 'A', b.bin 4000 'B'.
  std::string bytes = test::ReadFile(test::archive("stored.7z"));
  const auto at = bytes.find(std::string(100, 'B'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1000] = 'X';
  test::writeFile(dir_ / "a.7z", bytes);

  const auto [message, code] = extract(dir_ / "a.7z", wide(dir_ / "out"));
  EXPECT_TRUE(message == "CRC Failed" || message == "Data Error") << message;
  EXPECT_EQ(code, kErrorFail);
  EXPECT_EQ(test::ReadFile(dir_ / "out/a.bin"), std::string(4000, 'A'));
  EXPECT_FALSE(fs::exists(dir_ / "out/b.bin"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1)
      << "no temporary file stays";
}

TEST_F(ExtractTest, ItemPathsThatLeaveTheFolderAreRefused) {
  test::writeFile(dir_ / "escape.txt", "original");
  test::writeFile(dir_ / "abs/absolute.txt", "absolute");
  // The names 7z -spf stores for these files, with '/' between folders; the absolute one holds
  // this test's own folder. The Windows plug-in reports them with '\' between folders, and a
  // stored '\' as U+F05C, which is a '\' all the same. A device name leads out of the folder on
  // Windows only.
  std::vector<std::string> stored = {"../escape.txt", (dir_ / "abs/absolute.txt").generic_string(), "..\\back.txt"};
  if (test::kWindows) stored.push_back("saves/aux.log");
  for (const std::string& name : stored) {
    const std::string itemPath = fs::path(name).make_preferred().string();
    const fs::path archive = dir_ / "evil.7z";
    test::writeFile(archive, test::sevenZipArchive({{L"ok.txt", "ok"}, {platform::Utf8ToWide(name), "evil"}}));
    const fs::path out = dir_ / "out/inner";
    const auto [message, code] = extract(archive, wide(out));
    EXPECT_EQ(message, "Cannot extract item outside the output folder: " + itemPath);
    EXPECT_EQ(code, kErrorAbort);
    EXPECT_EQ(test::ReadFile(dir_ / "escape.txt"), "original");
    EXPECT_EQ(test::ReadFile(dir_ / "abs/absolute.txt"), "absolute");
    EXPECT_FALSE(fs::exists(dir_ / "out/escape.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "out/back.txt"));
    EXPECT_FALSE(fs::exists(out / "abs"));
    fs::remove_all(dir_ / "out");
  }
}

// A package whose packer wrote '\' between folders installs the same tree on every system (the
// Windows plug-in hands each such '\' out as U+F05C, the Linux one as it is), and one that walks
// up or starts at a root with them is refused on every system.
TEST_F(ExtractTest, BackslashesInItemNamesMakeFoldersOnEverySystem) {
  test::writeFile(
      dir_ / "tree.7z",
      test::sevenZipArchive({{L"dir/sub\\file.txt", "one"}, {L"win\\style\\path.txt", "two"}, {L"flat.txt", "three"}}));
  ASSERT_EQ(extract(dir_ / "tree.7z", wide(dir_ / "out")).first, "");
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(dir_ / "out")) {
    if (item.is_regular_file()) files[fs::relative(item.path(), dir_ / "out").generic_string()] = test::ReadFile(item);
  }
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"dir/sub/file.txt", "one"}, {"win/style/path.txt", "two"}, {"flat.txt", "three"}}));

  for (const std::string name : {"..\\..\\evil.txt", "dir\\..\\..\\evil.txt", "in/..\\..\\..\\evil.txt", "\\evil.txt",
                                 "\\\\server\\share\\evil.txt"}) {
    SCOPED_TRACE(name);
    const fs::path out = dir_ / "walk/up/out";
    test::writeFile(dir_ / "evil.7z", test::sevenZipArchive({{L"ok.txt", "ok"}, {platform::Utf8ToWide(name), "evil"}}));
    const auto [message, code] = extract(dir_ / "evil.7z", wide(out));
    EXPECT_EQ(message, "Cannot extract item outside the output folder: " + fs::path(name).make_preferred().string());
    EXPECT_EQ(code, kErrorAbort);
    for (const auto& item : fs::recursive_directory_iterator(dir_.path())) {
      EXPECT_NE(item.path().filename(), "evil.txt") << item.path();
    }
    fs::remove_all(dir_ / "walk");
  }
}

// Where the file system takes names that differ only in case for one file, the second item
// would silently replace the first.
TEST_F(ExtractTest, NamesThatDifferOnlyInCaseAreTwoFilesOnlyWhereTheSystemSaysSo) {
  test::writeFile(dir_ / "a.7z", test::sevenZipArchive({{L"Data/save.txt", "first"}, {L"data/SAVE.TXT", "second"}}));
  const auto [message, code] = extract(dir_ / "a.7z", wide(dir_ / "out"));
#if defined(_WIN32)
  EXPECT_EQ(message, "Cannot extract two items into one file: data\\SAVE.TXT");
  EXPECT_EQ(test::ReadFile(dir_ / "out/Data/save.txt"), "first");
#else
  EXPECT_EQ(message, "");
  EXPECT_EQ(test::ReadFile(dir_ / "out/Data/save.txt"), "first");
  EXPECT_EQ(test::ReadFile(dir_ / "out/data/SAVE.TXT"), "second");
#endif
}

TEST_F(ExtractTest, LinksInTheOutputFolderDoNotLeadOutside) {
  if (test::kWindows) GTEST_SKIP() << "MinGW's std::filesystem makes no symbolic links, nor does Wine";
  const fs::path archive = test::archive("links.7z");  // data/level.dat, inside/x.txt, settings.ini
  fs::create_directories(dir_ / "outside");
  test::writeFile(dir_ / "victim.ini", "victim");

  // A file item at a link's place replaces the link, not its target.
  fs::create_directories(dir_ / "out1");
  fs::create_symlink(dir_ / "victim.ini", dir_ / "out1/settings.ini");
  fs::create_symlink("real", dir_ / "out1/inside");  // leads within the folder: allowed
  fs::create_directories(dir_ / "out1/real");
  EXPECT_EQ(extract(archive, wide(dir_ / "out1")).first, "");
  EXPECT_EQ(test::ReadFile(dir_ / "victim.ini"), "victim");
  EXPECT_FALSE(fs::is_symlink(dir_ / "out1/settings.ini"));
  EXPECT_EQ(test::ReadFile(dir_ / "out1/settings.ini"), "settings");
  EXPECT_EQ(test::ReadFile(dir_ / "out1/real/x.txt"), "x");

  // A folder link leading outside stops the extraction before anything is written there.
  fs::create_directories(dir_ / "out2");
  fs::create_symlink(dir_ / "outside", dir_ / "out2/data");
  const auto [message, code] = extract(archive, wide(dir_ / "out2"));
  EXPECT_EQ(message, "Cannot extract item outside the output folder: data");
  EXPECT_EQ(code, kErrorAbort);
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
}

TEST_F(ExtractTest, WhatStandsInAnItemsWayEndsTheExtractionWithItsPath) {
  const fs::path archive = test::archive("blockers.7z");  // data/level.dat, readme.txt
  const struct {
    const char* blocker;  // made in the output folder first
    bool folder;
    std::string message;  // after the output folder
  } cases[] = {
      // With the system's reason: the path to it goes through a file (ERROR_PATH_NOT_FOUND there).
      {"data", false,
       "Cannot open output file {}/data/level.dat: " + platform::ErrorText(test::kWindows ? 3 : ENOTDIR)},
      {"readme.txt", true, "Cannot delete output file {}/readme.txt"},
  };
  for (const auto& c : cases) {
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    if (c.folder) {
      fs::create_directories(out / c.blocker / "keep");
    } else {
      test::writeFile(out / c.blocker, "blocker");
    }
    std::string expected = c.message;
    expected.replace(expected.find("{}"), 2, out.string());
    const auto [message, code] = extract(archive, wide(out));
    EXPECT_EQ(message, expected);
    EXPECT_EQ(code, kErrorAbort);
    EXPECT_TRUE(fs::exists(out / c.blocker)) << c.blocker;
  }
}

TEST_F(ExtractTest, HooksSeeTotalsProgressAndFileNames) {
  // one.txt of 1000 bytes and sub/two.txt of 2000.
  UInt64 total = 0, done = 0;
  std::vector<std::wstring> names;
  extractor_.setTotalHook([&](UInt64 t) { total = t; });
  extractor_.setProgressHook([&](UInt64 d) { done = d; });
  extractor_.setFileHook([&](const std::wstring& name) { names.push_back(name); });
  ASSERT_EQ(extract(test::archive("hooks.7z"), wide(dir_ / "out")).first, "");
  EXPECT_EQ(total, 3000u);
  EXPECT_EQ(done, 3000u);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"one.txt", L"two.txt"}));
}

// The file hook runs inside GetStream, which the plug-in calls: what it throws crosses the
// plug-in on the way out and must arrive as what it was, not as a lack of memory.
TEST_F(ExtractTest, AnErrorInsideACallbackComesBackOutOfThePlugInWithItsTextAndCode) {
  const struct {
    std::function<void()> raise;
    std::string message;
    HRESULT code;
  } cases[] = {
      {[] { throw ArcException(L"Could not retrieve property for item at index 1", kErrorInvalidArgument); },
       "Could not retrieve property for item at index 1", kErrorInvalidArgument},
      {[] { throw ArcException(L"A code that reads as success", kResultOk); }, "A code that reads as success",
       kErrorFail},
      {[] { throw std::runtime_error("the hook gave up"); }, "the hook gave up", kErrorFail},
      {[] { throw std::bad_alloc(); }, "", kErrorOutOfMemory},
  };
  for (const auto& c : cases) {
    extractor_.setFileHook([&](const std::wstring&) { c.raise(); });
    const auto [message, code] = extract(test::archive("hooks.7z"), wide(dir_ / "out"));
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(code, c.code) << c.message;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out/one.txt"));
}

TEST_F(ExtractTest, SingleStreamItemWithoutPathTakesTheArchiveName) {
  const ArcExtractor xz(library_, kFormatXz);
  xz.extract(wide(test::archive("package.tar.xz")), wide(dir_ / "out"));  // 5000 't' packed from package.tar
  EXPECT_EQ(test::ReadFile(dir_ / "out/package.tar"), std::string(5000, 't'));
}

}  // namespace
}  // namespace arc7z
