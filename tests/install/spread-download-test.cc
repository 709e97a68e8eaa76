// The package download over several connections, against a loopback server that holds each
// connection to a rate of its own: the file is exact whatever order its pieces came in, the reader
// of the arriving file only ever hears of a start that is really there, and every way a server
// can refuse or break a second connection ends in the right file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "install/download-engine.h"
#include "install/package-bytes.h"
#include "install/package-host.h"
#include "install/resume-record.h"
#include "support/files.h"
#include "support/sandbox.h"
#if !defined(_WIN32)
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

using package_bytes::Bytes;
using package_bytes::Sha256Of;

namespace fs = std::filesystem;
using install::DownloadEngine;
using package_host::Answer;
using package_host::PackageHost;
using testing_support::ReadFile;
using Requests = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kSize = 3 << 20;
constexpr std::uint64_t kPiece = 256 << 10;
// 64 KiB a block: each connection brings about 3 MB/s, so one alone takes about a second.
constexpr std::chrono::milliseconds kPace{20};

// What the reader of the arriving file hears, each Arrived checked against the file at that moment:
// the bytes it says are there must be the start of one of the packages.
class ArrivalCheck : public install::PackageArrival {
 public:
  // The reader gives up once `enough` bytes have arrived.
  ArrivalCheck(std::string file, std::vector<const std::string*> packages,
               std::uint64_t enough = std::numeric_limits<std::uint64_t>::max())
      : file_(std::move(file)), packages_(std::move(packages)), enough_(enough) {}

  void Arrived(std::uint64_t bytes) override {
    const std::lock_guard<std::mutex> hold(lock_);
    const std::string now = ReadFile(file_).substr(0, bytes);
    const bool whole = now.size() == bytes && std::any_of(packages_.begin(), packages_.end(), [&](const auto* p) {
                         return p->compare(0, bytes, now) == 0;
                       });
    if (!whole || bytes < last_) wrong_.push_back(bytes);
    last_ = bytes;
  }
  void StartedOver() override {
    const std::lock_guard<std::mutex> hold(lock_);
    last_ = 0;
    ++startedOver_;
  }
  bool Abandoned() const override { return Last() >= enough_; }

  std::vector<std::uint64_t> Wrong() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return wrong_;
  }
  std::uint64_t Last() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return last_;
  }
  int StartedOverCount() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return startedOver_;
  }

 private:
  const std::string file_;
  mutable std::mutex lock_;
  const std::vector<const std::string*> packages_;
  const std::uint64_t enough_;
  std::vector<std::uint64_t> wrong_;
  std::uint64_t last_ = 0;
  int startedOver_ = 0;
};

bool IsPieceRequest(const Requests::value_type& request) {
  const std::string& range = request.first;
  return !range.empty() && range.back() != '-';
}

class SpreadDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.m_retryBaseDelay = std::chrono::milliseconds(1);
    engine_.m_connectionProbe = std::chrono::milliseconds(100);
    engine_.m_rangePiece = kPiece;
    host_.PaceEachConnection(kPace);
  }
  void TearDown() override {
    engine_.m_retryBaseDelay = std::chrono::milliseconds(1000);
    engine_.m_connectionProbe = std::chrono::milliseconds(2000);
    engine_.m_rangePiece = std::uint64_t{16} << 20;
  }

  install::TransferResult Download(const std::string& package, install::PackageArrival* arrival = nullptr) {
    return engine_.DownloadPackage(host_.Url(), file_, {kSize, Sha256Of(package)}, arrival);
  }

  DownloadEngine& engine_ = DownloadEngine::GetInstance();
  testing_sandbox::Sandbox sandbox_;
  const std::string v1_ = Bytes(kSize, 1);
  const std::string v2_ = Bytes(kSize, 2);
  PackageHost host_{"/game.7z", v1_, "\"v1\""};
  const std::string file_ = (sandbox_.work() / "game.7z").string();
};

TEST_F(SpreadDownloadTest, ConnectionsHeldToARateEachCarryThePackageTogether) {
  ArrivalCheck arrival(file_, {&v1_});
  ASSERT_TRUE(Download(v1_, &arrival).ok());
  EXPECT_TRUE(ReadFile(file_) == v1_);
  EXPECT_GE(host_.MostBodiesAtOnce(), 2u) << "a second connection brings as much again, yet none was kept";
  EXPECT_TRUE(arrival.Wrong().empty()) << "told of bytes that were not there: "
                                       << testing::PrintToString(arrival.Wrong());
  EXPECT_EQ(arrival.Last(), kSize);
  const Requests requests = host_.TakeRequests();
  ASSERT_GT(requests.size(), 1u);
  EXPECT_EQ(requests[0], (Requests::value_type{"", ""}));
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_TRUE(IsPieceRequest(requests[i])) << requests[i].first;
    EXPECT_EQ(requests[i].second, "\"v1\"") << "a piece must be of the same version";
  }
  EXPECT_FALSE(fs::exists(install::ResumeRecordPath(file_)));
}

// A server that wants no second connection (busy, or serving no ranges though it says it does)
// gets one request of it, no more, and the package comes whole over the first: at most a piece it
// took before the refusal came, the refused piece, then the rest at once.
TEST_F(SpreadDownloadTest, AServerThatRefusesASecondConnectionGetsNoOther) {
  const struct {
    const char* name;
    Answer second;
  } kCases[] = {
      {"429", {.status = 429, .retryAfter = "1"}},
      {"503", {.status = 503}},
      {"a 200 to a range", {.ignoreRange = true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    host_.TakeRequests();
    host_.Then({{}, c.second});
    ASSERT_TRUE(Download(v1_).ok());
    EXPECT_TRUE(ReadFile(file_) == v1_);
    const Requests requests = host_.TakeRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_LE(requests.size(), 5u) << testing::PrintToString(requests);
    EXPECT_EQ(requests[0], (Requests::value_type{"", ""}));
    EXPECT_TRUE(IsPieceRequest(requests[1]));
  }
}

// A connection that breaks mid-piece, an extra one or the stream's own handle (whichever the
// second request came from), leaves the rest of its piece to the others: the next request for
// that piece starts where the break left it, and nothing written ahead of the gap is lost.
TEST_F(SpreadDownloadTest, APieceCutShortIsTakenOnWhereItStopped) {
  constexpr std::size_t kCut = 100'000;
  host_.Then({{}, {.cutAfter = kCut}});
  ASSERT_TRUE(Download(v1_).ok());
  EXPECT_TRUE(ReadFile(file_) == v1_);
  const Requests requests = host_.TakeRequests();
  ASSERT_GE(requests.size(), 2u);
  const std::string& cut = requests[1].first;
  ASSERT_TRUE(IsPieceRequest(requests[1])) << cut;
  const std::uint64_t first = std::stoull(cut.substr(6));
  // A piece's rest, or the whole rest of the body when the others had ended by then.
  const std::string rest = "bytes=" + std::to_string(first + kCut) + "-";
  EXPECT_NE(std::find_if(requests.begin(), requests.end(),
                         [&](const auto& request) { return request.first.rfind(rest, 0) == 0; }),
            requests.end())
      << "no request took the piece on from its cut: " << testing::PrintToString(requests);
}

// A download stopped while pieces ahead of its whole start are in the file: the record vouches for
// that start alone, and the next start continues from it and ends exact.
TEST_F(SpreadDownloadTest, AStoppedDownloadIsContinuedFromItsWholeStart) {
  ArrivalCheck arrival(file_, {&v1_}, kSize / 2);
  EXPECT_EQ(Download(v1_, &arrival).code, CURLE_ABORTED_BY_CALLBACK);
  const auto record = install::ReadResumeRecord(file_);
  ASSERT_TRUE(record);
  EXPECT_GE(record->flushed, kSize / 2);
  EXPECT_LT(record->flushed, kSize);
  host_.TakeRequests();

  ASSERT_TRUE(Download(v1_).ok());
  EXPECT_TRUE(ReadFile(file_) == v1_);
  const Requests requests = host_.TakeRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0], (Requests::value_type{"bytes=" + std::to_string(record->flushed) + "-", "\"v1\""}));
}

#if !defined(_WIN32)
// A disk that fills while pieces are written ahead: the download fails as a write failure, at
// once, and the record vouches only for bytes that are the package's.
TEST_F(SpreadDownloadTest, AFullDiskEndsEveryConnectionWithAWriteFailure) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system of its own needs root to be mounted";
  const fs::path disk = sandbox_.work() / "disk";
  fs::create_directories(disk);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m"), 0);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string file = (disk / "game.7z").string();
  const install::TransferResult result = engine_.DownloadPackage(host_.Url(), file, {kSize, Sha256Of(v1_)});
  EXPECT_EQ(result.code, CURLE_WRITE_ERROR) << install::DescribeTransfer(result);
  EXPECT_GE(host_.MostBodiesAtOnce(), 2u) << "the disk filled before a second connection came";
  if (const auto record = install::ReadResumeRecord(file)) {
    EXPECT_EQ(ReadFile(file).substr(0, record->flushed), v1_.substr(0, record->flushed));
  }
}
#endif

// Another version on the server while pieces of the first come: nothing of the two is mixed, the
// reader hears that the file starts over, and the new version comes whole.
TEST_F(SpreadDownloadTest, AVersionChangeMidwayStartsOverCleanly) {
  const struct {
    const char* name;
    Answer second;
  } kCases[] = {
      {"the whole new version for a range", {.newVersion = std::pair{v2_, std::string("\"v2\"")}}},
      {"a range of the new version", {.ignoreIfRange = true, .newVersion = std::pair{v2_, std::string("\"v2\"")}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    host_.Serve(v1_, "\"v1\"");
    host_.TakeRequests();
    host_.Then({{}, c.second});
    // Whatever the reader hears of is one version's start, never a mix of the two.
    ArrivalCheck arrival(file_, {&v1_, &v2_});
    const install::TransferResult result = engine_.DownloadPackage(host_.Url(), file_, {kSize, ""}, &arrival);
    ASSERT_TRUE(result.ok()) << install::DescribeTransfer(result);
    EXPECT_TRUE(ReadFile(file_) == v2_);
    EXPECT_TRUE(arrival.Wrong().empty()) << testing::PrintToString(arrival.Wrong());
    EXPECT_GE(arrival.StartedOverCount(), 2) << "the reader never heard that the file starts over";
    EXPECT_EQ(arrival.Last(), kSize);
    const Requests requests = host_.TakeRequests();
    EXPECT_NE(std::find(requests.begin() + 1, requests.end(), Requests::value_type{"", ""}), requests.end())
        << "no request for the new version whole: " << testing::PrintToString(requests);
  }
}

}  // namespace
