// The install that unpacks while the package downloads, against a loopback server that serves
// ranges, with the real plug-in and real packages of some megabytes (solid and one block per
// file): what reaches the game folder, the requests in their order, what the player sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "install/crc32.h"
#include "install/install-worker.h"
#include "install/package-host.h"
#include "install/overlap-fixture.h"
#include "install/package-layout.h"
#include "install/resume-record.h"
#include "install/worker-fixture.h"
#include "platform/sha256.h"
#include "support/child-process.h"
#include "support/files.h"
#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using install::InstallThreadProc;
using install::ResumeRecordPath;
using overlap_test::Requests;
using package_host::Answer;
using package_host::PackageHost;
using testing_support::ReadFile;
using worker_test::Recorder;

using overlap_test::HeaderRange;
using overlap_test::kErrorBox;
using overlap_test::kPackages;
using overlap_test::kStaging;
using overlap_test::kV1;
using overlap_test::OverlappedInstallTest;
using overlap_test::TreeOf;

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The package unpacks while its body arrives (a staged file is there before the last byte is
// sent), after the start header and the header region were asked first; the game equals the
// package's tree, each event and log line comes once, and nothing is left in the staging folder.
TEST_F(OverlappedInstallTest, ThePackageUnpacksWhileItArrives) {
  for (const char* name : {"solid.7z", "split.7z"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(NextStart());
    fs::remove("./cvl/game.7z");
    const std::string package = ReadFile(kPackages / name);
    PackageHost host("/game.7z", package, kV1);
    // Paced so that the body takes about two seconds.
    host.OnRange("bytes=32-", {.perBlock = std::chrono::milliseconds(40)});
    std::atomic<bool> done{false};
    std::atomic<std::size_t> sentWhenStaged{0};
    std::thread watcher([&] {
      while (!done && sentWhenStaged == 0) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(Game() / kStaging, error)) {
          if (entry.is_regular_file(error) && !error) sentWhenStaged = std::max<std::size_t>(host.BytesSent(), 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    Recorder recorder;
    InstallThreadProc(Package(host.Url()), recorder.Controls());
    done = true;
    watcher.join();

    EXPECT_TRUE(recorder.boxes.empty()) << testing::PrintToString(recorder.boxes);
    EXPECT_EQ(TreeOf(Game()), TreeOf(kPackages / "game-v1.tree"));
    EXPECT_FALSE(fs::exists(Game() / kStaging));
    EXPECT_NE(sentWhenStaged, 0u) << "nothing was staged";
    EXPECT_LT(sentWhenStaged, package.size()) << "the unpack waited for the whole package";
    const Requests requests = host.TakeRequests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], (Requests::value_type{"bytes=0-31", ""}));
    EXPECT_EQ(requests[1], (Requests::value_type{HeaderRange(package), kV1}));
    EXPECT_EQ(requests.back(), (Requests::value_type{"bytes=32-", kV1}));
    for (const auto& [range, ifRange] : requests) EXPECT_TRUE(range.empty() || ifRange == kV1 || range == "bytes=0-31");
    EXPECT_EQ(Events(), (std::vector<std::string>{"download_start", "decode_start", "download_end", "decode_end"}));
    EXPECT_EQ(recorder.statusTexts, (std::vector<std::string>{"正在安装...", "下载完成"}));
    const std::vector<std::string> log = LogLinesUntil("7z decode end2");
    for (const std::string& line : {std::string("download start"), std::string("7z decode start"),
                                    " packageName:./cvl/game.7z, path:" + Game().string(), std::string("download end"),
                                    std::string("7z decode end"), std::string("7z decode end2")}) {
      EXPECT_EQ(CountOf(log, line), 1u) << line << "\n" << testing::PrintToString(log);
    }
    EXPECT_FALSE(fs::exists(ResumeRecordPath("./cvl/game.7z")));
  }
}

// A game folder left empty is the launcher's own folder: the game and its staging go there.
TEST_F(OverlappedInstallTest, AnEmptyGameFolderIsTheLaunchersOwn) {
  PackageHost host("/game.7z", ReadFile(kPackages / "split.7z"), kV1);
  host.OnRange("bytes=32-", {.perBlock = std::chrono::milliseconds(20)});
  const fs::path top = fs::path(root_.root_path()) / kStaging;
  std::atomic<bool> done{false}, stagedHere{false}, stagedAtTop{false};
  std::thread watcher([&] {
    for (; !done; std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
      stagedHere = stagedHere || fs::exists(root_ / kStaging);
      stagedAtTop = stagedAtTop || fs::exists(top);
    }
  });
  Recorder recorder;
  InstallThreadProc({host.Url(), "./cvl/game.7z", ""}, recorder.Controls());
  done = true;
  watcher.join();

  EXPECT_TRUE(recorder.boxes.empty());
  // Both trees name their files alike, whatever the system's narrow names make of the Chinese ones.
  const std::map<std::string, std::string> installed = TreeOf(root_);
  for (const auto& [name, bytes] : TreeOf(kPackages / "game-v1.tree")) {
    EXPECT_TRUE(installed.contains(name) && installed.at(name) == bytes) << name;
  }
  EXPECT_TRUE(stagedHere);
  EXPECT_FALSE(stagedAtTop);
  EXPECT_FALSE(fs::exists(root_ / kStaging));
  EXPECT_EQ(host.TakeRequests().back(), (Requests::value_type{"bytes=32-", kV1})) << "the overlap ran";
}

// A server that answers a ranged request with the whole file has no ranges to offer: the package
// downloads, then unpacks, as without the overlap, and installs whole.
TEST_F(OverlappedInstallTest, AWholeFileForARangeFallsBackToUnpackingAfterTheDownload) {
  const std::string package = ReadFile(kPackages / "split.7z");
  struct Case {
    const char* name;
    std::string range;
    Requests requests;
  };
  const std::vector<Case> cases = {
      {"the start header's request", "bytes=0-31", {{"bytes=0-31", ""}, {"", ""}}},
      {"the header region's request",
       HeaderRange(package),
       {{"bytes=0-31", ""}, {HeaderRange(package), kV1}, {"bytes=32-", kV1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(NextStart());
    fs::remove("./cvl/game.7z");
    PackageHost host("/game.7z", package, kV1);
    host.OnRange(c.range, {.ignoreRange = true});
    Recorder recorder;
    InstallThreadProc(Package(host.Url()), recorder.Controls());

    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(TreeOf(Game()), TreeOf(kPackages / "game-v1.tree"));
    EXPECT_EQ(host.TakeRequests(), c.requests);
    EXPECT_EQ(Events(), (std::vector<std::string>{"download_start", "download_end", "decode_start", "decode_end"}));
  }
}

// A start header that names a header past the package's end ends in the box before the body is
// asked for, and nothing of it stays for the next start to trust.
TEST_F(OverlappedInstallTest, AStartHeaderNamingAnOffsetPastTheEndEndsInTheBox) {
  std::string package = ReadFile(kPackages / "solid.7z");
  auto* start = reinterpret_cast<unsigned char*>(package.data());
  install_test::PutLittleEndian(start + 12, package.size(), 8);
  install_test::SealStartHeader(start);
  PackageHost host("/game.7z", package, kV1);
  Recorder recorder;
  InstallThreadProc(Package(host.Url()), recorder.Controls());

  EXPECT_EQ(recorder.boxes, kErrorBox);
  EXPECT_TRUE(TreeOf(Game()).empty());
  EXPECT_EQ(host.TakeRequests(), (Requests{{"bytes=0-31", ""}}));
  EXPECT_FALSE(fs::exists("./cvl/game.7z"));
  EXPECT_FALSE(fs::exists(ResumeRecordPath("./cvl/game.7z")));
  EXPECT_EQ(Events(), (std::vector<std::string>{"download_start", "download_end"}));
}

// The server has another version by the time the body is asked for: the staged unpack of the
// first gives up, the second downloads whole and is what installs, none of the first mixed in.
TEST_F(OverlappedInstallTest, APackageThatChangesBeforeItsBodyStartsOverAndNeverMixes) {
  PackageHost host("/game.7z", ReadFile(kPackages / "solid.7z"), kV1);
  host.OnRange("bytes=32-", {.newVersion = std::make_pair(ReadFile(kPackages / "solid-v2.7z"), "\"v2\"")});
  Recorder recorder;
  InstallThreadProc(Package(host.Url()), recorder.Controls());

  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(TreeOf(Game()), TreeOf(kPackages / "game-v2.tree"));
  EXPECT_FALSE(fs::exists(Game() / kStaging));
  EXPECT_EQ(host.TakeRequests().back(), (Requests::value_type{"bytes=32-", kV1}));
  EXPECT_EQ(Events(), (std::vector<std::string>{"download_start", "decode_start", "download_end", "decode_end"}));
  const std::vector<std::string> log = LogLinesUntil("7z decode end2");
  EXPECT_EQ(CountOf(log, "7z decode start"), 1u) << testing::PrintToString(log);
  EXPECT_EQ(CountOf(log, " packageName:./cvl/game.7z, path:" + Game().string()), 1u) << testing::PrintToString(log);
}

// A launcher killed while it unpacks the arriving package: the next start continues the kept
// part, with the header region asked again but no byte of the body twice, clears what the killed
// unpack staged and installs exactly the package.
TEST_F(OverlappedInstallTest, AKillDuringTheOverlapThenASecondStartInstallsExactly) {
  const std::string package = ReadFile(kPackages / "split.7z");
  PackageHost host("/game.7z", package, kV1);
  host.OnRange("bytes=32-", {.cutAfter = 2'000'000, .holdAtCut = true});
  const pid_t child = testing_support::Spawn(
      {fs::absolute(CVL_TEST_DOWNLOAD_CHILD).string(), host.Url(), "cvl/game.7z", Game().string()},
      testing_support::CurrentEnvironment(), root_, root_ / "child.out");
  ASSERT_NE(child, -1);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return host.HeldAtCut(); }));
  // What the child has written is flushed while it waits for more, and its record says so.
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    const auto record = install::ReadResumeRecord("cvl/game.7z");
    return record && record->flushed >= 1'000'000;
  }));
  ASSERT_TRUE(testing_support::WaitUntil([&] { return fs::exists(Game() / kStaging); }))
      << "the killed launcher had staged nothing";
  testing_support::KillChild(child);
  host.Release();
  const std::uintmax_t kept = install::ReadResumeRecord("cvl/game.7z")->flushed;
  ASSERT_GT(kept, 1'000'000u);
  ASSERT_LT(kept, package.size());
  host.TakeRequests();

  Recorder recorder;
  InstallThreadProc(Package(host.Url()), recorder.Controls());

  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(TreeOf(Game()), TreeOf(kPackages / "game-v1.tree"));
  EXPECT_FALSE(fs::exists(Game() / kStaging));
  const Requests requests = host.TakeRequests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front(), (Requests::value_type{HeaderRange(package), kV1})) << "the start from the kept part";
  EXPECT_EQ(requests.back(), (Requests::value_type{"bytes=" + std::to_string(kept) + "-", kV1}));
}

// Whatever ends the install short, the game folder gets nothing of the package and the staging
// folder goes: a package that fails its digest at the end is removed, and a download that breaks
// for good keeps its part and record for the next start.
TEST_F(OverlappedInstallTest, AnInstallThatEndsShortPutsNothingInTheGameFolder) {
  const std::string package = ReadFile(kPackages / "solid.7z");
  struct Case {
    const char* name;
    std::string sha256;
    bool breaks;
  };
  const Case cases[] = {
      {"a digest that does not match", std::string(64, '0'), false},
      {"a download that breaks every time", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(NextStart());
    fs::remove("./cvl/game.7z");
    fs::remove(ResumeRecordPath("./cvl/game.7z"));
    PackageHost host("/game.7z", package, kV1);
    if (c.breaks) host.Then(std::vector<Answer>(20, Answer{.cutAfter = 300'000}));
    Recorder recorder;
    install::InstallPackage target = Package(host.Url());
    target.check.sha256 = c.sha256;
    InstallThreadProc(target, recorder.Controls());

    EXPECT_EQ(recorder.boxes, kErrorBox);
    EXPECT_TRUE(TreeOf(Game()).empty()) << testing::PrintToString(TreeOf(Game()));
    EXPECT_EQ(fs::exists("./cvl/game.7z"), c.breaks);
    EXPECT_EQ(fs::exists(ResumeRecordPath("./cvl/game.7z")), c.breaks);
    EXPECT_EQ(Events(), (std::vector<std::string>{"download_start", "decode_start", "download_end"}));
  }
}

// An unpack that fails while the body still arrives (a damaged block) ends the download at once:
// the box, nothing in the game folder, and nothing of the damaged bytes kept for the next start.
TEST_F(OverlappedInstallTest, AnUnpackThatFailsOnDamagedBytesEndsTheDownloadAndKeepsNothing) {
  std::string package = ReadFile(kPackages / "split.7z");
  package[100'000] = static_cast<char>(package[100'000] ^ 0x55);  // inside the first file's block
  PackageHost host("/game.7z", package, kV1);
  host.OnRange("bytes=32-", {.perBlock = std::chrono::milliseconds(40)});
  Recorder recorder;
  InstallThreadProc(Package(host.Url()), recorder.Controls());

  EXPECT_EQ(recorder.boxes, kErrorBox);
  EXPECT_TRUE(TreeOf(Game()).empty()) << testing::PrintToString(TreeOf(Game()));
  EXPECT_LT(host.BytesSent(), package.size()) << "the download went on to its end";
  EXPECT_FALSE(fs::exists("./cvl/game.7z"));
  EXPECT_FALSE(fs::exists(ResumeRecordPath("./cvl/game.7z")));
}

#if !defined(_WIN32)
std::uint64_t TreeSize(const std::map<std::string, std::string>& tree) {
  std::uint64_t size = 0;
  for (const auto& [name, bytes] : tree) size += bytes.size();
  return size;
}

// A disk that cannot hold the rest of the package and the game says so before any byte of the
// body, naming both sizes, and keeps what was fetched; once it can hold what is left of a kept
// part (not the whole package again), the next start goes on and installs.
TEST_F(OverlappedInstallTest, ASmallDiskIsToldBeforeTheBodyAndAResumedDownloadThatFitsGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system of its own needs root to be mounted";
  const fs::path disk = root_ / "disk";
  fs::create_directories(disk);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m"), 0);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const auto freeBytes = [&] {
    struct statvfs info {};
    ::statvfs(disk.c_str(), &info);
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  };
  const std::string package = ReadFile(kPackages / "solid.7z");
  const std::uint64_t unpacked = TreeSize(TreeOf(kPackages / "game-v1.tree"));
  const fs::path file = disk / "game.7z";
  const fs::path filler = disk / "filler";
  install::InstallPackage target{"", file.string(), (disk / "game").string()};
  PackageHost host("/game.7z", package, kV1);
  target.url = host.Url();

  // Room for less than the package and the game.
  testing_support::WriteFile(filler, std::string(freeBytes() - (package.size() + unpacked) + 500'000, 'f'));
  Recorder recorder;
  InstallThreadProc(target, recorder.Controls());
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].rfind("磁盘空间不足：还需 ", 0), 0u) << recorder.boxes[0];
  EXPECT_NE(recorder.boxes[0].find(" MB，可用 "), std::string::npos) << recorder.boxes[0];
  for (const auto& [range, ifRange] : host.TakeRequests()) EXPECT_NE(range, "bytes=32-") << "the body was asked for";
  EXPECT_TRUE(fs::exists(file)) << "what was fetched stays for a later start";
  EXPECT_TRUE(fs::exists(ResumeRecordPath(file.string())));
  EXPECT_FALSE(fs::exists(disk / "game" / platform::kGameClientFileName));

  // A kept part of 2 MB, and room for what is left of it and the game, but not for the whole
  // package again.
  const std::size_t kept = 2'000'000;
  testing_support::WriteFile(file, package.substr(0, kept));
  ASSERT_TRUE(install::WriteResumeRecord(file.string(), {host.Url(), kV1, package.size(), kept}));
  fs::remove(filler);
  const std::uint64_t room = package.size() - kept + unpacked + 300'000;
  testing_support::WriteFile(filler, std::string(freeBytes() - room, 'f'));
  ASSERT_LT(freeBytes(), package.size() + unpacked);
  ASSERT_NO_FATAL_FAILURE(NextStart());
  Recorder again;
  InstallThreadProc(target, again.Controls());

  EXPECT_TRUE(again.boxes.empty()) << testing::PrintToString(again.boxes);
  EXPECT_EQ(TreeOf(disk / "game"), TreeOf(kPackages / "game-v1.tree"));
  EXPECT_EQ(host.TakeRequests().back(), (Requests::value_type{"bytes=" + std::to_string(kept) + "-", kV1}));
}
#endif

}  // namespace
