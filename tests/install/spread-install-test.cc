// The install from a server that holds each connection to a rate of its own: the package comes
// over several connections while it unpacks, with the real plug-in, and the game is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "install/download-engine.h"
#include "install/install-worker.h"
#include "install/overlap-fixture.h"
#include "install/package-host.h"
#include "install/resume-record.h"
#include "install/worker-fixture.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using install::DownloadEngine;
using overlap_test::kPackages;
using overlap_test::kStaging;
using overlap_test::kV1;
using overlap_test::TreeOf;
using package_host::PackageHost;

constexpr std::uint64_t kPiece = 256 << 10;

class SpreadInstallTest : public overlap_test::OverlappedInstallTest {
 protected:
  void SetUp() override {
    OverlappedInstallTest::SetUp();
    engine_.m_connectionProbe = std::chrono::milliseconds(100);
    engine_.m_rangePiece = kPiece;
  }
  void TearDown() override {
    engine_.m_connectionProbe = std::chrono::milliseconds(2000);
    engine_.m_rangePiece = std::uint64_t{16} << 20;
    OverlappedInstallTest::TearDown();
  }

  DownloadEngine& engine_ = DownloadEngine::GetInstance();
};

TEST_F(SpreadInstallTest, ConnectionsHeldToARateEachInstallTheGameTogether) {
  for (const char* name : {"split.7z", "solid.7z"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(NextStart());
    fs::remove("./cvl/game.7z");
    PackageHost host("/game.7z", testing_support::ReadFile(kPackages / name), kV1);
    // 64 KiB each 20 ms: about 3 MB/s a connection, a second or so for one alone.
    host.PaceEachConnection(std::chrono::milliseconds(20));
    worker_test::Recorder recorder;
    install::InstallThreadProc(Package(host.Url()), recorder.Controls());

    EXPECT_TRUE(recorder.boxes.empty()) << testing::PrintToString(recorder.boxes);
    EXPECT_EQ(TreeOf(Game()), TreeOf(kPackages / "game-v1.tree"));
    EXPECT_FALSE(fs::exists(Game() / kStaging));
    EXPECT_FALSE(fs::exists(install::ResumeRecordPath("./cvl/game.7z")));
    EXPECT_GE(host.MostBodiesAtOnce(), 2u) << "the body came over one connection";
    const auto requests = host.TakeRequests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const auto& request) {
                              const std::string& range = request.first;
                              const std::size_t dash = range.find('-');
                              return range.rfind("bytes=", 0) == 0 && dash + 1 < range.size() &&
                                     std::stoull(range.substr(dash + 1)) + 1 - std::stoull(range.substr(6)) == kPiece;
                            }))
        << "no piece was asked for: " << testing::PrintToString(requests);
  }
}

}  // namespace
