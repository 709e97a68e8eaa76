#include "install/arriving-package.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "support/files.h"
#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using arc7z::UInt32;
using install::ArrivingPackage;

constexpr std::size_t kTotal = 3'000'000;

class ArrivingPackageTest : public ::testing::Test {
 protected:
  ArrivingPackageTest() {
    bytes_.resize(kTotal);
    for (std::size_t i = 0; i < kTotal; ++i) bytes_[i] = static_cast<char>((i * 2654435761u) >> 13);
  }

  // The download has written the first `count` bytes.
  void WriteFirst(std::size_t count) { testing_support::WriteFile(file_, bytes_.substr(0, count)); }

  // Each fetch is recorded and answered from the package's bytes.
  ArrivingPackage::RangeFetch Fetch() {
    return [this](std::uint64_t first, std::uint64_t last, std::string&) -> std::optional<std::string> {
      fetched_.emplace_back(first, last);
      if (first >= bytes_.size()) return std::string(last - first + 1, 'x');
      return bytes_.substr(first, last - first + 1);
    };
  }

  // What one read at `offset` gives: the bytes, or "failed: <text>".
  static std::string Read(ArrivingPackage& package, std::uint64_t offset, UInt32 size) {
    std::string out(size, '\0');
    UInt32 count = 0;
    if (package.readAt(offset, out.data(), size, &count) != arc7z::kResultOk) {
      return "failed: " + platform::WideToUtf8(package.lastError());
    }
    out.resize(count);
    return out;
  }

  testing_support::TempDir folder_;
  const std::string file_ = (folder_.path() / "game.7z").string();
  std::string bytes_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> fetched_;
};

// The body's reader waits for it, reads the header region from memory, and never fetches what
// the download is about to bring.
TEST_F(ArrivingPackageTest, AReadOfBytesNotYetWrittenWaitsForTheDownload) {
  WriteFirst(1000);
  ArrivingPackage package(file_, kTotal, 1000, Fetch());
  package.Hold(kTotal - 500, bytes_.substr(kTotal - 500));
  package.BodyStarted();

  EXPECT_EQ(Read(package, 10, 100), bytes_.substr(10, 100));
  EXPECT_EQ(Read(package, 900, 400), bytes_.substr(900, 100)) << "no more than has arrived";
  EXPECT_EQ(Read(package, kTotal - 100, 400), bytes_.substr(kTotal - 100));

  auto waiting = std::async(std::launch::async, [&] { return Read(package, 200'000, 64); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  WriteFirst(150'000);
  package.Arrived(150'000);
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "not there yet";
  WriteFirst(300'000);
  package.Arrived(300'000);
  EXPECT_EQ(waiting.get(), bytes_.substr(200'000, 64));

  // A download that ends short (a server that closed early and called it done) cannot leave a
  // read waiting for good.
  auto past = std::async(std::launch::async, [&] { return Read(package, 400'000, 64); });
  EXPECT_EQ(past.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  package.BodyEnded();
  EXPECT_EQ(past.get(), "failed: the package ended at byte 300000 of 3000000");
  EXPECT_TRUE(fetched_.empty());
}

// Far ahead of the body, or before the body is asked for (the archive's header opening), the
// bytes are fetched by a request of their own, stopping short of what is held already; but no
// more than the memory limit is ever held.
TEST_F(ArrivingPackageTest, AReadFarAheadOfTheDownloadFetchesItsRange) {
  WriteFirst(32);
  ArrivingPackage package(file_, kTotal, 32, Fetch());
  package.Hold(2'500'000, bytes_.substr(2'500'000));

  EXPECT_EQ(Read(package, 2'000'000, 100), bytes_.substr(2'000'000, 100));
  EXPECT_EQ(Read(package, 2'100'000, 100), bytes_.substr(2'100'000, 100)) << "from the piece fetched";
  EXPECT_EQ(Read(package, 2'400'000, 200'000), bytes_.substr(2'400'000, 100'000)) << "up to the held region";
  EXPECT_EQ(fetched_, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2'000'000, 2'499'999}}));

  // Before the body, a read that would pass the limit fails rather than wait for a body that is
  // not coming.
  fetched_.clear();
  ArrivingPackage large(file_, std::uint64_t{1} << 40, 32, Fetch());
  for (std::uint64_t at = 100'000'000; fetched_.size() < 40; at += 10'000'000) {
    if (Read(large, at, 16).rfind("failed", 0) == 0) break;
  }
  EXPECT_NE(Read(large, 1'000'000'000, 16).find("more of the package than can be fetched"), std::string::npos);
  std::uint64_t held = 0;
  for (const auto& [first, last] : fetched_) held += last - first + 1;
  EXPECT_LE(held, ArrivingPackage::kMemoryLimit) << fetched_.size() << " fetches";
}

// A later folder's decoder waits for its first byte to arrive with the body, however far ahead
// of the body it lies, and fetches nothing; bytes held, a body that ends or fails, and an unpacking
// that fails end the wait.
TEST_F(ArrivingPackageTest, AWaitForALaterFoldersBytesFetchesNothing) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::function<void(ArrivingPackage&)> end;
  };
  const Case cases[] = {
      {"arrived", 2'000'000,
       [this](ArrivingPackage& p) {
         WriteFirst(2'000'001);
         p.Arrived(2'000'001);
       }},
      {"body ended", 2'000'000, [](ArrivingPackage& p) { p.BodyEnded(); }},
      {"failed", 2'000'000, [](ArrivingPackage& p) { p.Fail("Timeout was reached"); }},
      {"the unpacking failed", 2'000'000, [](ArrivingPackage& p) { p.endWaits(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFirst(1000);
    ArrivingPackage package(file_, kTotal, 1000, Fetch());
    package.Hold(kTotal - 500, bytes_.substr(kTotal - 500));
    package.BodyStarted();
    package.awaitArrival(999);
    package.awaitArrival(kTotal - 400);  // held
    auto waiting = std::async(std::launch::async, [&] { package.awaitArrival(c.offset); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    WriteFirst(1'500'000);
    package.Arrived(1'500'000);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "not there yet";
    c.end(package);
    waiting.get();
  }
  EXPECT_TRUE(fetched_.empty());
}

// A download that fails, or starts over with another version, wakes every waiting read with its
// reason, and every later read fails the same way.
TEST_F(ArrivingPackageTest, AFailedDownloadWakesEveryWaitingRead) {
  struct Case {
    const char* name;
    std::function<void(ArrivingPackage&)> end;
    std::string reason;
  };
  const Case cases[] = {
      {"failed", [](ArrivingPackage& p) { p.Fail("Timeout was reached"); }, "Timeout was reached"},
      {"started over", [](ArrivingPackage& p) { p.StartedOver(); },
       "the package changed on the server while it downloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFirst(100);
    ArrivingPackage package(file_, kTotal, 100, Fetch());
    package.BodyStarted();
    auto first = std::async(std::launch::async, [&] { return Read(package, 5'000, 10); });
    auto second = std::async(std::launch::async, [&] { return Read(package, 50'000, 10); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.end(package);
    EXPECT_EQ(first.get(), "failed: " + c.reason);
    EXPECT_EQ(second.get(), "failed: " + c.reason);
    EXPECT_EQ(Read(package, 0, 10), "failed: " + c.reason) << "even bytes that had arrived";
  }
  EXPECT_TRUE(fetched_.empty());
}

}  // namespace
