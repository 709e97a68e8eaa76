// What an unpacking guarantees when the archive, the disk or the process lets it down: the
// completion file only with every item, no partial file at an item's place, nothing over the
// launcher's own files, and item names that are exact and cannot forge a line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/archive-writer.h"
#include "support/wait.h"
#include "arc7z/staged-extraction.h"
#include "extract-fixture.h"

namespace arc7z {
namespace {

namespace fs = std::filesystem;
using test::ExtractTest;
using test::wide;
using testing::HasSubstr;
using testing::StartsWith;

// Every file below `root` with its bytes, by relative path.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files[fs::relative(entry.path(), root).string()] = test::ReadFile(entry.path());
  }
  return files;
}

// How a run of the pausing extractor ended, killed once it had made `marker`.
struct KilledRun {
  bool reachedMarker = false;
  int status = 0;
};

// Runs the pausing extractor with `arguments` (after its own name) and kills it as soon as
// `marker` exists, or finds it ended by itself.
KilledRun killPausingExtractorAt(const fs::path& marker, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), CVL_TEST_PAUSING_EXTRACTOR);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  KilledRun run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(CVL_TEST_PAUSING_EXTRACTOR, argv.data());
    ::_exit(127);
  }
  if (child < 0) return run;
  bool ended = false;
  testing_support::WaitUntil(
      [&] {
        ended = ::waitpid(child, &run.status, WNOHANG) == child;
        return ended || fs::exists(marker);
      },
      testing_support::kEventLimit, std::chrono::milliseconds(10));
  ::kill(child, SIGKILL);
  if (!ended) ::waitpid(child, &run.status, 0);
  run.reachedMarker = fs::exists(marker);
  return run;
}

// A small tmpfs mounted on a fresh folder for as long as the object lives; needs root.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& mountPoint, const std::string& size) : path_(mountPoint) {
    if (::geteuid() != 0) {
      skipReason_ = "mounting a small file system needs root";
      return;
    }
    fs::create_directories(path_);
    const std::string options = "size=" + size;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      skipReason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  const std::string& skipReason() const { return skipReason_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::string skipReason_;
  bool mounted_ = false;
};

TEST_F(ExtractTest, CompletionFileComesOnlyWithACompleteUnpack) {
  extractor_.setCompletionFile(L"cvlclient");
  std::vector<test::WrittenItem> items = {
      {L"cvlclient", "#!/bin/sh\n"},
      {L"data/a.bin", std::string(3000, 'a')},
      {L"data/late.bin", std::string(3000, 'l'), true},
  };
  test::writeFile(dir_ / "bad.7z", test::sevenZipArchive(items));
  items.back().wrongChecksum = false;
  test::writeFile(dir_ / "good.7z", test::sevenZipArchive(items));
  test::writeFile(dir_ / "game/cvlclient", "from an earlier install");

  EXPECT_EQ(extract(dir_ / "bad.7z", wide(dir_ / "game")).first, "CRC Failed");
  EXPECT_EQ(filesBelow(dir_ / "game"), (std::map<std::string, std::string>{{"data/a.bin", items[1].data}}))
      << "the items before the damaged one stay; the client, the damaged item and the temporaries do not";

  ASSERT_EQ(extract(dir_ / "good.7z", wide(dir_ / "game")).first, "");
  EXPECT_EQ(filesBelow(dir_ / "game"),
            (std::map<std::string, std::string>{
                {"cvlclient", items[0].data}, {"data/a.bin", items[1].data}, {"data/late.bin", items[2].data}}));
}

TEST_F(ExtractTest, UnpackKilledHalfwayLeavesNoCompletionFileAndTheNextOneCompletes) {
  // Stored: 40 files of 64 KiB random bytes in data/, and cvlclient.
  const fs::path src = test::archive("halfway");
  const fs::path archive = test::archive("halfway.7z");
  const fs::path game = dir_ / "game";
  const fs::path halfway = dir_ / "halfway";

  const KilledRun killed = killPausingExtractorAt(
      halfway, {CVL_TEST_PLUGIN, archive.string(), game.string(), "cvlclient", halfway.string()});
  ASSERT_TRUE(killed.reachedMarker) << "the helper never reached the middle of the unpacking";
  EXPECT_TRUE(WIFSIGNALED(killed.status));

  EXPECT_FALSE(fs::exists(game / "cvlclient"));
  const auto left = filesBelow(game);
  EXPECT_FALSE(left.empty()) << "items were in place when the unpack was killed";

  extractor_.setCompletionFile(L"cvlclient");
  ASSERT_EQ(extract(archive, wide(game)).first, "");
  EXPECT_EQ(filesBelow(game), filesBelow(src)) << "complete, and no temporary stays";
}

// Killed while it decodes folders at once into the staging folder: the game folder has nothing of
// the package, and the next unpack clears the staging folder and installs exactly.
TEST_F(ExtractTest, UnpackKilledWhileFoldersDecodeAtOnceLeavesTheGameAloneAndTheNextOneInstallsExactly) {
  const fs::path src = test::archive("streamed");  // a block per file: 26 folders
  const fs::path archive = test::archive("streamed-files.7z");
  const fs::path game = dir_ / "game";
  const fs::path staging = game / ".corvela-unpacking";
  const fs::path marker = dir_ / "fifth-file";
  test::writeFile(game / "saves/slot1.sav", "progress");

  const KilledRun killed = killPausingExtractorAt(
      marker, {CVL_TEST_PLUGIN, archive.string(), game.string(), "cvlclient", marker.string(), "staged"});
  ASSERT_TRUE(killed.reachedMarker) << "the helper never reached its fifth file";
  EXPECT_TRUE(WIFSIGNALED(killed.status));
  EXPECT_FALSE(filesBelow(staging).empty());
  auto left = filesBelow(game);
  std::erase_if(left, [](const auto& file) { return file.first.starts_with(".corvela-unpacking/"); });
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"saves/slot1.sav", "progress"}}));

  extractor_.setCompletionFile(L"cvlclient");
  StagedExtraction staged(extractor_, wide(archive));
  staged.setDecodeLimits({2, UInt64{1} << 30});
  staged.stage(wide(staging));
  staged.place(wide(game));
  auto expected = filesBelow(src);
  expected["saves/slot1.sav"] = "progress";
  EXPECT_EQ(filesBelow(game), expected) << "complete, and nothing staged or temporary stays";
}

TEST_F(ExtractTest, ArchiveDeclaringMoreThanTheDiskHoldsIsRefusedBeforeAnyWrite) {
  const SmallFileSystem disk(dir_ / "disk", "1m");
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  const fs::path bomb = test::archive("bomb.7z");  // 4 MiB of zeros and a byte in cvlclient
  ASSERT_LT(fs::file_size(bomb), 100000u);

  const auto [message, code] = extract(bomb, wide(disk.path() / "game"));
  EXPECT_THAT(message,
              StartsWith("Not enough free space in " + (disk.path() / "game").string() + ": 4194305 bytes needed, "));
  EXPECT_EQ(static_cast<UInt32>(code), 0x80070070u);
  EXPECT_FALSE(fs::exists(disk.path() / "game"));
}

// Two items of 2^63 bytes each: added up with a wrap-around they would declare nothing at all.
TEST_F(ExtractTest, SizesThatAddUpPast64BitsAreRefusedBeforeAnyWrite) {
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  test::writeFile(dir_ / "huge.7z",
                  test::sevenZipArchiveDeclaring({{L"a.bin", "aaaa", kHalf}, {L"b.bin", "bbbb", kHalf}}));
  const auto [message, code] = extract(dir_ / "huge.7z", wide(dir_ / "game"));
  EXPECT_THAT(message, StartsWith("Not enough free space in " + (dir_ / "game").string() +
                                  ": 18446744073709551615 bytes needed, "));
  EXPECT_EQ(static_cast<UInt32>(code), 0x80070070u);
  EXPECT_FALSE(fs::exists(dir_ / "game"));
}

TEST_F(ExtractTest, FullDiskStopsTheUnpackWithItsReasonAndRemovesThePartialItem) {
  const SmallFileSystem disk(dir_ / "disk", "1m");
  if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
  // 150 stored files of 6000 random bytes fit the declared size, but each takes two 4 KiB pages
  // of the tmpfs: the disk fills up in the middle of one of them.
  const fs::path src = test::archive("full-disk");
  const fs::path game = disk.path() / "game";

  const auto [message, code] = extract(test::archive("full-disk.7z"), wide(game));
  EXPECT_THAT(message, StartsWith("Cannot write output file " + game.string() + "/f"));
  EXPECT_THAT(message, HasSubstr(": No space left on device"));
  EXPECT_NE(code, 0);
  const auto left = filesBelow(game);
  EXPECT_LT(left.size(), 150u);
  for (const auto& [name, bytes] : left) {
    EXPECT_EQ(bytes, test::ReadFile(src / name)) << name << ": only complete items stay";
  }
}

TEST_F(ExtractTest, ItemsOverTheLaunchersOwnFilesAreRefused) {
  // The launcher's folder is the install folder here: its program, its uninstaller and its data
  // folder, reached by any spelling.
  const fs::path home = dir_ / "home";
  const std::map<std::string, std::string> launcherFiles = {
      {"cvl_qx", "launcher"}, {"uninst", "uninstaller"}, {"cvl/7za.so", "plug-in"}};
  fs::create_directories(home);
  fs::create_symlink("cvl", home / "data-link");
  fs::create_symlink(home, dir_ / "home-link");
  extractor_.setProtectedPaths({wide(home / "cvl_qx"), wide(home / "uninst"), wide(home) + L"/./cvl"});
  const struct {
    std::wstring item;
    fs::path folder;
  } cases[] = {
      {L"uninst", home},
      {L"cvl_qx", home},
      {L"cvl/7za.so", home},
      {L"cvl/logs/new.txt", home},
      {L"data-link/7za.so", home},
      {L"uninst", dir_ / "home-link"},
      {L"home/cvl_qx", dir_.path()},
  };
  for (const auto& c : cases) {
    const std::string item = platform::WideToUtf8(c.item);
    for (const auto& [name, bytes] : launcherFiles) test::writeFile(home / name, bytes);
    test::writeFile(dir_ / "evil.7z", test::sevenZipArchive({{L"readme.txt", "ok"}, {c.item, "evil"}}));
    const auto [message, code] = extract(dir_ / "evil.7z", wide(c.folder));
    EXPECT_EQ(message, "Cannot extract item over the launcher's own files: " + item) << item;
    EXPECT_EQ(code, kErrorAbort);
    for (const auto& [name, bytes] : launcherFiles) EXPECT_EQ(test::ReadFile(home / name), bytes) << item;
    EXPECT_FALSE(fs::exists(home / "cvl/logs")) << item;
  }
}

TEST_F(ExtractTest, NamesWithoutAnExactFileNameOrMeetingInOneFileAreRefused) {
  fs::create_directories(dir_ / "out/real");
  fs::create_symlink("real", dir_ / "out/alias");
  const struct {
    std::vector<test::WrittenItem> items;
    std::string message;
    std::map<std::string, std::string> left;
  } cases[] = {
      // Both would become "x?.txt".
      {{{L"x\xD800.txt", "first"}, {L"x\xDC00.txt", "second"}},
       "Cannot convert item name to a file name: x\\uD800.txt",
       {}},
      {{{L"a/b.txt", "first"}, {L"a\\b.txt", "second"}},
       "Cannot extract two items into one file: a\\b.txt",
       {{"a/b.txt", "first"}}},
      {{{L"same.txt", "first"}, {L"same.txt", "second"}},
       "Cannot extract two items into one file: same.txt",
       {{"same.txt", "first"}}},
      {{{L"real/f.txt", "first"}, {L"alias/f.txt", "second"}},
       "Cannot extract two items into one file: alias/f.txt",
       {{"real/f.txt", "first"}}},
      // A character beyond the BMP arrives as a surrogate pair, which is exact.
      {{{L"smile \U0001F600.txt", "fine"}}, "", {{"smile \xF0\x9F\x98\x80.txt", "fine"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
      if (entry.path().filename() != "real" && entry.path().filename() != "alias") fs::remove_all(entry.path());
    }
    fs::remove_all(dir_ / "out/real");
    fs::create_directories(dir_ / "out/real");
    test::writeFile(dir_ / "names.7z", test::sevenZipArchive(c.items));
    EXPECT_EQ(extract(dir_ / "names.7z", wide(dir_ / "out")).first, c.message);
    EXPECT_EQ(filesBelow(dir_ / "out"), c.left);
  }
}

TEST_F(ExtractTest, ControlCharactersOfNamesAreEscapedInErrorTexts) {
  const std::wstring forged = L"log\n2026-01-01 00:00:00 [INFO] forged\r\t\x1B[0m";
  test::writeFile(dir_ / "a.7z", test::sevenZipArchive({{forged, "first"}, {forged, "second"}}));
  const auto [message, code] = extract(dir_ / "a.7z", wide(dir_ / "out"));
  EXPECT_EQ(message, "Cannot extract two items into one file: log\\n2026-01-01 00:00:00 [INFO] forged\\r\\t\\x1B[0m");
  EXPECT_EQ(test::ReadFile(dir_ / "out" / platform::WideToUtf8(forged)), "first") << "the name itself is kept on disk";
}

}  // namespace
}  // namespace arc7z
