// The install worker and the progress monitor against a loopback server and the real plug-in,
// with the dialog's controls replaced by recorders.
#include "install/install-worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "install/download-engine.h"
#include "install/retry-policy.h"
#include "support/files.h"
#include "support/loopback-server.h"
#include "support/wait.h"
#include "telemetry/report-queue.h"
#include "ui/progress-fill.h"
#include "install/worker-fixture.h"

namespace {

namespace fs = std::filesystem;
using install::DownloadEngine;
using testing_support::ReadFile;
using testing_support::WriteFile;
using worker_test::Recorder;

class WorkerTest : public worker_test::WorkerFixture {
 protected:
  // A package that the 7z program made at build time (tests/install/CMakeLists.txt lists the
  // files), served as /pkg.7z.
  static void ServePackage(const std::string& name) {
    const std::string package = ReadFile(worker_test::kPackages / (name + ".7z"));
    ASSERT_FALSE(package.empty()) << name;
    server().Serve(package);
  }
};

TEST_F(WorkerTest, DownloadsAndUnpacksThePackageThenSaysSo) {
  // The client "#!/bin/sh\n", data/levels/1.txt "level one" and 说明.txt "readme".
  ServePackage("small-game");
  Recorder recorder;

  install::InstallThreadProc(Package(server().Url("/pkg.7z")), recorder.Controls());

  EXPECT_TRUE(install::g_bInstallFinished);
  EXPECT_EQ(recorder.statusTexts, (std::vector<std::string>{"正在安装...", "下载完成"}));
  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(ReadFile(GameClient()), "#!/bin/sh\n");
  EXPECT_EQ(ReadFile(root_ / "game/data/levels/1.txt"), "level one");
  EXPECT_EQ(ReadFile(root_ / "game" / fs::path(u8"说明.txt")), "readme");
  EXPECT_EQ(ReadFile(root_ / "cvl/game.7z"), server().Package()) << "the package stays after unpacking";
  ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
  EXPECT_EQ(server().Events(),
            (std::vector<std::string>{"download_start", "download_end", "decode_start", "decode_end"}));
}

TEST_F(WorkerTest, ARedirectChainToThePackageIsFollowedAndInstalled) {
  ServePackage("small-game");
  Recorder recorder;

  install::InstallThreadProc(Package(server().Url("/moved.7z")), recorder.Controls());

  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(ReadFile(GameClient()), "#!/bin/sh\n");
  EXPECT_EQ(ReadFile(root_ / "cvl/game.7z"), server().Package());
}

TEST_F(WorkerTest, FailuresEndTheInstallWithoutLeavingTheDialogStuck) {
  struct Case {
    const char* name;
    std::string url;
    std::string file;
    int packageRequests;
    std::string logged;  // the "download err:" line
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing_http::UnusedPort()) + "/pkg.7z";
  constexpr char kStatusRefused[] = "download err:HTTP response code said error, HTTP status ";
  // A failed download is told with the box, and nothing is unpacked.
  const std::vector<Case> cases = {
      // No answer but the package's own is saved as the package, whatever its body.
      {"404 page", server().Url("/missing.7z"), "./cvl/game.7z", 1, std::string(kStatusRefused) + "404"},
      {"302 with the package as body and nowhere to go", server().Url("/stay.7z"), "./cvl/game.7z", 1,
       std::string(kStatusRefused) + "302"},
      {"206 to a plain GET", server().Url("/partial.7z"), "./cvl/game.7z", 1, std::string(kStatusRefused) + "206"},
      {"redirect loop", server().Url("/loop.7z"), "./cvl/game.7z", DownloadEngine::kMaxRedirects + 1,
       "download err:Number of redirects hit maximum amount, HTTP status 302"},
      {"refused connection", refused, "./cvl/game.7z", 0, "download err:Couldn't connect to server"},
      // Tried again, from the start each time: the server gives no validator to resume by.
      {"transfer cut short", server().Url("/cut.7z"), "./cvl/game.7z", 1 + install::kDownloadRetries,
       "download err:Transferred a partial file, HTTP status 200"},
      // Without a package file nothing is downloaded at all.
      {"package file cannot be made", server().Url("/pkg.7z"), "./cvl/no-such-folder/game.7z", 0,
       "download err:Failed writing received data to disk/application"},
  };
  // The client and data/world.bin of 200,000 bytes: a transfer cut short loses some of it.
  ServePackage("large-game");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install::g_bInstallFinished = false;
    server().Reset();
    MarkLog();
    Recorder recorder;

    // The download's own endings, each with the requests it makes: no ranged requests before it.
    install::InstallThreadProc(Package(c.url, c.file), recorder.Controls(), install::InstallMode::kSequential);

    EXPECT_TRUE(install::g_bInstallFinished) << "the window must become closable";
    EXPECT_TRUE(recorder.statusTexts.empty());
    EXPECT_EQ(recorder.boxes, std::vector<std::string>{"下载出错请重新打开|提示"});
    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    EXPECT_EQ(server().Events(), (std::vector<std::string>{"download_start", "download_end"}));
    EXPECT_EQ(server().PackageRequests(), c.packageRequests);
    EXPECT_FALSE(fs::exists(GameClient()));
    const std::vector<std::string> log = LogLinesUntil(c.logged);
    EXPECT_NE(std::find(log.begin(), log.end(), c.logged), log.end()) << testing::PrintToString(log);
    if (fs::exists(c.file)) {
      EXPECT_EQ(ReadFile(c.file).find("7z\xBC\xAF"),
                c.name == std::string("transfer cut short") ? 0 : std::string::npos)
          << "no body but the package's own is kept";
    }
  }
}

// The bar's range runs from 0, so that its fill is the fraction received from the first sample on.
TEST_F(WorkerTest, MonitorsRangeStartsAtZeroAndTheMonitorEndsWhenComplete) {
  Recorder recorder;
  DownloadEngine::m_ulnow = 1500;
  DownloadEngine::m_ultotal = 3000;
  std::thread monitor(install::ProgressThreadProc, recorder.Controls());
  const auto sampled = [&] {
    std::lock_guard guard(recorder.lock);
    return !recorder.positions.empty();
  };
  EXPECT_TRUE(testing_support::WaitUntil(sampled));
  DownloadEngine::m_ultotal = 4000;  // a later total never changes the range
  DownloadEngine::m_ulnow = 4000;
  monitor.join();

  ASSERT_EQ(recorder.ranges, (std::vector<std::pair<int, int>>{{0, 3000}}));
  ASSERT_GE(recorder.positions.size(), 2u);
  EXPECT_EQ(recorder.positions.front(), 1500);
  EXPECT_EQ(recorder.positions.back(), 4000);
  EXPECT_EQ(recorder.paints, static_cast<int>(recorder.positions.size()));
  constexpr int kBarWidth = 500;
  EXPECT_EQ(
      ui::ProgressFillWidth(kBarWidth, recorder.ranges[0].first, recorder.ranges[0].second, recorder.positions.front()),
      kBarWidth / 2)
      << "the first sample of half the package fills half the bar";
}

// A failed download leaves the counters apart; the monitor must still end with the worker, not
// poll and log for as long as the launcher stays open.
TEST_F(WorkerTest, TheMonitorEndsWithTheWorkerWhenTheCountersNeverMeet) {
  Recorder recorder;
  DownloadEngine::m_ulnow = 1500;
  DownloadEngine::m_ultotal = 3000;
  std::promise<void> ended;
  std::thread monitor([&] {
    install::ProgressThreadProc(recorder.Controls());
    ended.set_value();
  });
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    std::lock_guard guard(recorder.lock);
    return !recorder.positions.empty();
  }));
  install::g_bInstallFinished = true;
  const bool endedWithTheWorker =
      ended.get_future().wait_for(testing_support::kEventLimit) == std::future_status::ready;
  DownloadEngine::m_ulnow = 3000;  // lets a monitor that did not end go, so that the join returns
  monitor.join();
  EXPECT_TRUE(endedWithTheWorker);
}

}  // namespace
