// An install never ends stuck or silent: a damaged kept part, a resume record that lies about the
// package's length, a ranged request that fails while the archive opens, an exception nobody
// expected on any of the install's threads. Each ends in a later start that installs, or in the
// same start installing, with the real plug-in and a loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/overlap-fixture.h"
#include "install/package-host.h"
#include "install/resume-record.h"
#include "support/files.h"
#include "support/wait.h"
#include "telemetry/report-queue.h"

namespace {

namespace fs = std::filesystem;
using install::InstallThreadProc;
using install::ResumeRecordPath;
using overlap_test::HeaderRange;
using overlap_test::kErrorBox;
using overlap_test::kPackages;
using overlap_test::kV1;
using overlap_test::OverlappedInstallTest;
using overlap_test::Requests;
using overlap_test::TreeOf;
using package_host::Answer;
using package_host::PackageHost;
using testing_support::ReadFile;
using worker_test::Recorder;

constexpr char kFile[] = "./cvl/game.7z";

class NeverStuckTest : public OverlappedInstallTest {
 protected:
  // What an earlier start left: the package's first `bytes` bytes, flushed, and a record of `total`.
  void KeepPart(const std::string& package, std::size_t bytes, const std::string& url, std::uint64_t total) {
    testing_support::WriteFile(kFile, package.substr(0, bytes));
    ASSERT_TRUE(install::WriteResumeRecord(kFile, {url, kV1, total, bytes}));
  }
};

// The bytes kept on the disk went bad (not the server's): the start that meets them fails, but
// keeps nothing of them, and the next start downloads from the first byte and installs.
TEST_F(NeverStuckTest, ADamagedKeptPartIsDroppedAndTheNextStartDownloadsAgain) {
  struct Case {
    const char* package;
    std::size_t damagedAt;
  };
  for (const Case& c : {Case{"solid.7z", 300'000}, Case{"solid.7z", 1'700'000}, Case{"split.7z", 100'000},
                        Case{"split.7z", 1'500'000}}) {
    SCOPED_TRACE(std::string(c.package) + " damaged at " + std::to_string(c.damagedAt));
    ASSERT_NO_FATAL_FAILURE(NextStart());
    const std::string package = ReadFile(kPackages / c.package);
    PackageHost host("/game.7z", package, kV1);
    std::string damaged = package;
    damaged[c.damagedAt] = static_cast<char>(damaged[c.damagedAt] ^ 0x55);
    ASSERT_NO_FATAL_FAILURE(KeepPart(damaged, 2'000'000, host.Url(), package.size()));
    // Paced, so that the unpack meets the damage while the rest still arrives.
    host.OnRange("bytes=2000000-", {.perBlock = std::chrono::milliseconds(60)});

    Recorder first;
    InstallThreadProc(Package(host.Url()), first.Controls());
    EXPECT_EQ(first.boxes, kErrorBox);
    EXPECT_FALSE(fs::exists(GameClient()));
    EXPECT_FALSE(fs::exists(ResumeRecordPath(kFile))) << "the damaged part would be continued again";

    ASSERT_NO_FATAL_FAILURE(NextStart());
    host.TakeRequests();
    Recorder second;
    InstallThreadProc(Package(host.Url()), second.Controls());
    EXPECT_TRUE(second.boxes.empty()) << testing::PrintToString(second.boxes);
    EXPECT_TRUE(TreeOf(Game()) == TreeOf(kPackages / "game-v1.tree")) << "not the package\'s tree";
    const Requests requests = host.TakeRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), (Requests::value_type{"bytes=0-31", ""})) << "the server was not asked afresh";
  }
}

// A record whose length is not the server's (the total the header region's answer names) is no
// record of this package: the same start drops the part and installs, every time.
TEST_F(NeverStuckTest, ARecordWithAWrongTotalStartsOverInTheSameStart) {
  const std::string package = ReadFile(kPackages / "solid.7z");
  const std::size_t kept = 2'000'000;
  // Far and just longer than the package; just and far shorter than where its header ends.
  for (const std::uint64_t total : {std::numeric_limits<std::uint64_t>::max(), std::uint64_t{package.size() + 1},
                                    std::uint64_t{package.size() - 1}, std::uint64_t{kept + 1}}) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE("total " + std::to_string(total) + ", run " + std::to_string(run));
      ASSERT_NO_FATAL_FAILURE(NextStart());
      PackageHost host("/game.7z", package, kV1);
      ASSERT_NO_FATAL_FAILURE(KeepPart(package, kept, host.Url(), total));
      Recorder recorder;
      InstallThreadProc(Package(host.Url()), recorder.Controls());

      EXPECT_TRUE(recorder.boxes.empty()) << testing::PrintToString(recorder.boxes);
      EXPECT_TRUE(TreeOf(Game()) == TreeOf(kPackages / "game-v1.tree")) << "not the package\'s tree";
      EXPECT_TRUE(ReadFile(kFile) == package);
      EXPECT_FALSE(fs::exists(ResumeRecordPath(kFile)));
    }
  }
}

// 7z packs its header by default, so the archive's open asks for the packed header's bytes with a
// request of its own: when that one fails, the package downloads and then unpacks, as when the
// header region's request fails.
TEST_F(NeverStuckTest, AFailedFetchWhileTheArchiveOpensFallsBackToUnpackingAfterTheDownload) {
  struct Case {
    const char* name;
    Answer fault;
  };
  for (const char* name : {"solid.7z", "split.7z"}) {
    for (const Case& c : {Case{"a reset", {.cutAfter = 0}}, Case{"a 500", {.status = 500}}}) {
      SCOPED_TRACE(std::string(name) + ", " + c.name);
      ASSERT_NO_FATAL_FAILURE(NextStart());
      fs::remove(kFile);
      fs::remove(ResumeRecordPath(kFile));
      const std::string package = ReadFile(kPackages / name);
      PackageHost host("/game.7z", package, kV1);
      // The start header, the header region, then the packed header inside the body.
      host.Then({Answer{}, Answer{}, c.fault});
      Recorder recorder;
      InstallThreadProc(Package(host.Url()), recorder.Controls());

      EXPECT_TRUE(recorder.boxes.empty()) << testing::PrintToString(recorder.boxes);
      EXPECT_TRUE(TreeOf(Game()) == TreeOf(kPackages / "game-v1.tree")) << "not the package\'s tree";
      const Requests requests = host.TakeRequests();
      ASSERT_GE(requests.size(), 4u);
      EXPECT_EQ(requests[1], (Requests::value_type{HeaderRange(package), kV1}));
      EXPECT_EQ(requests.back(), (Requests::value_type{"bytes=32-", kV1}));
      EXPECT_EQ(Events(), (std::vector<std::string>{"download_start", "download_end", "decode_start", "decode_end"}));
    }
  }
}

// A dialog call that throws something the install never expects (the memory running out while a
// text is handed over) on the worker, and on the monitor: each logs it and ends as a failure ends,
// the worker with the box; the process goes on.
TEST_F(NeverStuckTest, AnUnexpectedExceptionInAThreadBodyIsLoggedAndEndsInTheBox) {
  for (const bool ranges : {true, false}) {
    SCOPED_TRACE(ranges ? "while the unpack runs beside the download" : "after the download");
    ASSERT_NO_FATAL_FAILURE(NextStart());
    fs::remove(kFile);
    fs::remove(ResumeRecordPath(kFile));
    PackageHost host("/game.7z", ReadFile(kPackages / "solid.7z"), kV1);
    if (!ranges) host.OnRange("bytes=0-31", {.ignoreRange = true});
    Recorder recorder;
    install::InstallControls controls = recorder.Controls();
    controls.setStatusText = [](const std::wstring&) { throw std::bad_alloc(); };
    EXPECT_NO_THROW(InstallThreadProc(Package(host.Url()), controls));

    EXPECT_TRUE(install::g_bInstallFinished);
    EXPECT_EQ(recorder.boxes, kErrorBox);
    EXPECT_FALSE(fs::exists(GameClient()));
    const std::vector<std::string> log = LogLinesUntil("install err:std::bad_alloc");
    EXPECT_NE(std::find(log.begin(), log.end(), "install err:std::bad_alloc"), log.end())
        << testing::PrintToString(log);
  }

  ASSERT_NO_FATAL_FAILURE(NextStart());
  install::DownloadEngine::m_ulnow = 10;
  install::DownloadEngine::m_ultotal = 20;
  Recorder recorder;
  install::InstallControls controls = recorder.Controls();
  controls.setProgressPos = [](int) { throw std::runtime_error("the bar is gone"); };
  EXPECT_NO_THROW(install::ProgressThreadProc(controls));
  const std::vector<std::string> log = LogLinesUntil("progress err:the bar is gone");
  EXPECT_NE(std::find(log.begin(), log.end(), "progress err:the bar is gone"), log.end())
      << testing::PrintToString(log);
}

// A report that throws is logged and the queue goes on with the next one.
TEST_F(NeverStuckTest, AReportThatThrowsLeavesTheQueueRunning) {
  std::atomic<bool> sent{false};
  telemetry::PostReport([] { throw std::runtime_error("no report"); });
  telemetry::PostReport([&] { sent = true; });
  EXPECT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
  EXPECT_TRUE(sent);
  const std::vector<std::string> log = LogLinesUntil("report err:no report");
  EXPECT_NE(std::find(log.begin(), log.end(), "report err:no report"), log.end()) << testing::PrintToString(log);
}

}  // namespace
