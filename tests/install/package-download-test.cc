// The package download over a network that breaks: resuming across starts, trying again within
// one, and the package held to the configuration's size and digest; against loopback servers
// that cut connections, ignore ranges, change the file and answer with errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "install/download-engine.h"
#include "install/package-bytes.h"
#include "install/package-host.h"
#include "install/resume-record.h"
#include "support/files.h"
#include "support/sandbox.h"

namespace {

using package_bytes::Bytes;
using package_bytes::Sha256Of;

namespace fs = std::filesystem;
using install::DownloadEngine;
using package_host::Answer;
using package_host::PackageHost;
using testing_support::ReadFile;

constexpr std::size_t kSize = 1'000'000;
constexpr std::size_t kCut = 600'000;

class PackageDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_.m_retryBaseDelay = std::chrono::milliseconds(1); }
  void TearDown() override { engine_.m_retryBaseDelay = std::chrono::milliseconds(1000); }

  // A first start whose download breaks at kCut and then meets a 404: kCut bytes stay, with the
  // record that lets the next start continue them.
  void BreakAtTheCut() {
    host_.Then({{.cutAfter = kCut}, {.status = 404}});
    ASSERT_EQ(engine_.DownloadPackage(host_.Url(), file_).code, CURLE_HTTP_RETURNED_ERROR);
    ASSERT_EQ(fs::file_size(file_), kCut);
    const auto requests = host_.TakeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].first, "bytes=600000-") << "a try within the start continues too";
    EXPECT_EQ(requests[1].second, "\"v1\"");
    ASSERT_EQ(install::ReadResumeRecord(file_), (install::ResumeRecord{host_.Url(), "\"v1\"", kSize, kCut}));
  }

  DownloadEngine& engine_ = DownloadEngine::GetInstance();
  testing_sandbox::Sandbox sandbox_;
  const std::string v1_ = Bytes(kSize, 1);
  const std::string v2_ = Bytes(kSize, 2);
  PackageHost host_{"/game.7z", v1_, "\"v1\""};
  const std::string file_ = (sandbox_.work() / "game.7z").string();
};

// The next start after a broken download, against each way a server may answer it. Each is
// checked against the digest of what the file must end as, which covers the kept part too.
TEST_F(PackageDownloadTest, TheNextStartContinuesOnlyWhatIsTheSameFile) {
  const struct {
    const char* name;
    std::vector<Answer> answers;
    bool newVersion;
    std::string url;                  // empty: the same
    std::vector<std::string> ranges;  // asked in this start
    std::size_t sent;                 // package bytes sent in this start, at least
    std::size_t refused = 0;          // and at most this much more, of an answer not taken
  } kCases[] = {
      {"ranges served", {}, false, "", {"bytes=600000-"}, kSize - kCut},
      {"Range ignored", {{.ignoreRange = true}}, false, "", {"bytes=600000-"}, kSize},
      {"another version", {}, true, "", {"bytes=600000-"}, kSize},
      {"another version, If-Range ignored",
       {{.ignoreIfRange = true}},
       true,
       "",
       {"bytes=600000-", ""},
       kSize,
       kSize - kCut},
      {"416", {{.status = 416}}, false, "", {"bytes=600000-", ""}, kSize},
      {"another URL", {}, false, "/elsewhere/game.7z", {""}, kSize},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host_.Serve(v1_, "\"v1\"");
    ASSERT_NO_FATAL_FAILURE(BreakAtTheCut());
    if (c.newVersion) host_.Serve(v2_, "\"v2\"");
    host_.Then(c.answers);
    const std::string& expected = c.newVersion ? v2_ : v1_;
    std::string url = host_.Url();
    if (!c.url.empty()) {
      url = host_.Url().substr(0, host_.Url().find("/game.7z")) + c.url;
      host_.server().Get(c.url, [body = expected](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/x-7z-compressed");
      });
    }

    const install::TransferResult result = engine_.DownloadPackage(url, file_, {kSize, Sha256Of(expected)});

    EXPECT_TRUE(result.ok()) << install::DescribeTransfer(result);
    EXPECT_TRUE(ReadFile(file_) == expected) << "never the old part with another file appended";
    const std::size_t sent = host_.BytesSent();
    std::vector<std::string> ranges;
    for (const auto& [range, ifRange] : host_.TakeRequests()) ranges.push_back(range);
    if (!c.url.empty()) ranges = {""};  // the other URL's server takes no part in the count
    EXPECT_EQ(ranges, c.ranges);
    if (c.url.empty()) {
      EXPECT_LE(sent, c.sent + c.refused + PackageHost::kBlock);
      EXPECT_GE(sent, c.sent);
    }
    EXPECT_FALSE(fs::exists(install::ResumeRecordPath(file_))) << "a complete download needs no record";
  }
}

// The record's validator goes back as If-Range's value. A record whose validator could end that
// header and begin one of its own, or is longer than any server's, is none: the download starts
// over, with neither Range nor If-Range, and nothing of the record reaches the server.
TEST_F(PackageDownloadTest, ARecordWhoseValidatorCannotBeSentStartsOver) {
  const struct {
    const char* name;
    std::string validator;
  } kCases[] = {
      {"CR and a header", "\"v1\"\rX-Injected: yes"},
      {"NUL and a header", std::string("\"v1\"\0X-Injected: yes", 20)},
      {"another control byte", "\"v1\"\x1B"},
      {"DEL", "\"v1\"\x7F"},
      {"over a KiB", "\"v1" + std::string(install::kLongestValidator, '-') + "\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(BreakAtTheCut());
    testing_support::WriteFile(install::ResumeRecordPath(file_), "url " + host_.Url() + "\nvalidator " + c.validator +
                                                                     "\ntotal " + std::to_string(kSize) + "\n");

    const install::TransferResult result = engine_.DownloadPackage(host_.Url(), file_, {kSize, Sha256Of(v1_)});

    EXPECT_TRUE(result.ok()) << install::DescribeTransfer(result);
    EXPECT_TRUE(ReadFile(file_) == v1_);
    const std::vector<std::string> headers = host_.HeaderLines();
    EXPECT_EQ(host_.TakeRequests(), (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
    for (const std::string& header : headers) EXPECT_EQ(header.find("Injected"), std::string::npos) << header;
  }
}

TEST_F(PackageDownloadTest, AFileLongerThanTheWholeStartsOver) {
  ASSERT_NO_FATAL_FAILURE(BreakAtTheCut());
  testing_support::WriteFile(file_, v1_ + "trailing bytes of something else");
  EXPECT_TRUE(engine_.DownloadPackage(host_.Url(), file_).ok());
  EXPECT_TRUE(ReadFile(file_) == v1_);
  EXPECT_EQ(host_.TakeRequests(), (std::vector<std::pair<std::string, std::string>>{{"", ""}}));
}

// The bar's figures start at the kept part, not at 0, and never move back while the rest comes.
TEST_F(PackageDownloadTest, ProgressStartsAtTheKeptPartAndNeverMovesBack) {
  ASSERT_NO_FATAL_FAILURE(BreakAtTheCut());
  host_.Then({{.perBlock = std::chrono::milliseconds(30)}});
  DownloadEngine::m_ulnow = 0;
  DownloadEngine::m_ultotal = 0;
  std::atomic<bool> done{false};
  std::vector<std::pair<int, int>> samples;
  std::thread sampler([&] {
    while (!done) {
      samples.emplace_back(DownloadEngine::m_ulnow.load(), DownloadEngine::m_ultotal.load());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const bool ok = engine_.DownloadPackage(host_.Url(), file_).ok();
  done = true;
  sampler.join();
  ASSERT_TRUE(ok);
  const auto firstCounted = std::find_if(samples.begin(), samples.end(), [](auto s) { return s.first != 0; });
  ASSERT_NE(firstCounted, samples.end());
  EXPECT_GE(firstCounted->first, static_cast<int>(kCut / 1000));
  EXPECT_TRUE(std::is_sorted(firstCounted, samples.end(), [](auto a, auto b) { return a.first < b.first; }));
  EXPECT_TRUE(
      std::all_of(firstCounted, samples.end(), [](auto s) { return s.second == static_cast<int>(kSize / 1000); }));
  EXPECT_TRUE(std::any_of(firstCounted, samples.end(), [](auto s) { return s.first > 600 && s.first < 1000; }))
      << "the rest should have been seen arriving";
}

// Which failures are tried again (at most three more times) and which end the download at once.
TEST_F(PackageDownloadTest, TransientFailuresAreTriedAgainAndOthersAreNot) {
  const Answer cut{.cutAfter = 1000};
  const struct {
    const char* name;
    std::vector<Answer> answers;
    install::TransferResult expected;
    std::size_t requests;
  } kCases[] = {
      {"three 503s", {{.status = 503}, {.status = 503}, {.status = 503}}, {CURLE_OK, 200}, 4},
      {"four 503s",
       {{.status = 503}, {.status = 503}, {.status = 503}, {.status = 503}},
       {CURLE_HTTP_RETURNED_ERROR, 503},
       4},
      {"408, 429, 500", {{.status = 408}, {.status = 429}, {.status = 500}}, {CURLE_OK, 200}, 4},
      {"502, 504", {{.status = 502}, {.status = 504}}, {CURLE_OK, 200}, 3},
      {"dropped, then the rest", {cut}, {CURLE_OK, 206}, 2},
      {"connection dropped four times", {cut, cut, cut, cut}, {CURLE_PARTIAL_FILE, 206}, 4},
      {"404", {{.status = 404}}, {CURLE_HTTP_RETURNED_ERROR, 404}, 1},
      {"403", {{.status = 403}}, {CURLE_HTTP_RETURNED_ERROR, 403}, 1},
      {"501", {{.status = 501}}, {CURLE_HTTP_RETURNED_ERROR, 501}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(file_);
    install::RemoveResumeRecord(file_);
    host_.Then(c.answers);
    const install::TransferResult result = engine_.DownloadPackage(host_.Url(), file_);
    EXPECT_EQ(result.code, c.expected.code) << install::DescribeTransfer(result);
    EXPECT_EQ(result.status, c.expected.status);
    EXPECT_EQ(host_.TakeRequests().size(), c.requests);
    if (result.ok()) {
      EXPECT_TRUE(ReadFile(file_) == v1_);
    }
  }
}

}  // namespace
