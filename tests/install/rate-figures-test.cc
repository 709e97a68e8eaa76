// The rate and time left beside the bar, from a real download paced by a loopback server: when
// they first show, how they read, how often they change, and that they go when the download ends,
// whether it succeeded or not.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "worker-fixture.h"

namespace worker_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint64_t kPace = 300'000;  // bytes per second

// Everything the threads told the dialog, in order and when. Shared with the threads, which are
// detached and may outlive the test's scope by a poll.
struct Told {
  std::mutex lock;
  std::vector<std::pair<Clock::time_point, std::string>> events;  // "rate:…", "status:…", "box:…"
  std::atomic<int> polls{0};
  std::atomic<bool> figuresShown{false};

  void Add(std::string what) {
    if (what.size() > 5 && what.rfind("rate:", 0) == 0) figuresShown = true;
    std::lock_guard guard(lock);
    events.emplace_back(Clock::now(), std::move(what));
  }
  std::vector<std::pair<Clock::time_point, std::string>> Events() {
    std::lock_guard guard(lock);
    return events;
  }
};

install::InstallControls ControlsTelling(const std::shared_ptr<Told>& told) {
  install::InstallControls controls;
  controls.setStatusText = [told](const std::wstring& text) { told->Add("status:" + platform::WideToUtf8(text)); };
  controls.setProgressRange = [](int, int) {};
  controls.setProgressPos = [told](int) { ++told->polls; };
  controls.paintProgress = [] {};
  controls.messageBox = [told](const std::wstring& text, const std::wstring&) {
    told->Add("box:" + platform::WideToUtf8(text));
    // The player reads the box for a while: long enough for the monitor to show figures again,
    // were it still to show any.
    const int polls = told->polls;
    testing_support::WaitUntil([&] { return told->polls >= polls + 8; }, 10s);
  };
  controls.setRateText = [told](const std::wstring& text) { told->Add("rate:" + platform::WideToUtf8(text)); };
  return controls;
}

// The package at kPace, whole to every request (ranges are not served), until `cut` says to hang
// up; from then on, a 404 to every request.
void ServePaced(
    testing_http::LoopbackServer& server, const std::string& path, const std::string& package,
    const std::function<bool()>& cut = [] { return false; }) {
  server.server().Get(path, [package, cut](const httplib::Request& req, httplib::Response& res) {
    if (cut()) {
      res.status = 404;
      return;
    }
    const_cast<httplib::Request&>(req).ranges.clear();
    const auto start = Clock::now();
    res.set_content_provider(package.size(), "application/x-7z-compressed",
                             [package, cut, start](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (cut()) return false;
                               const auto due =
                                   start + std::chrono::microseconds(std::uint64_t{offset} * 1'000'000 / kPace);
                               std::this_thread::sleep_until(due);
                               const std::size_t block = std::min<std::size_t>(16'384, package.size() - offset);
                               return sink.write(package.data() + offset, block);
                             });
  });
}

// "123 KB/s  剩余 …" -> bytes per second.
double RateOf(const std::string& figures) {
  static const std::regex kRate(R"(^(\d+(?:\.\d)?) (B|KB|MB)/s)");
  std::smatch m;
  if (!std::regex_search(figures, m, kRate)) return -1;
  const double unit = m[2] == "B" ? 1 : m[2] == "KB" ? 1e3 : 1e6;
  return std::stod(m[1]) * unit;
}

class RateFigures : public WorkerFixture {
 protected:
  static std::string SolidPackage() {
    return testing_support::ReadFile(fs::path(CVL_TEST_OVERLAP_PACKAGES) / "solid.7z");
  }
};

TEST_F(RateFigures, APacedDownloadShowsItsRateAndTimeLeftUntilItEnds) {
  testing_http::LoopbackServer server;
  ServePaced(server, "/paced.7z", SolidPackage());
  auto told = std::make_shared<Told>();
  const auto started = Clock::now();
  install::StartInstallThreads(Package(server.Url("/paced.7z")), ControlsTelling(told));
  ASSERT_TRUE(testing_support::WaitUntil([] { return install::g_bInstallFinished.load(); }));
  ASSERT_TRUE(fs::exists(GameClient()));

  static const std::regex kFigures(R"(^\d+(\.\d)? (B|KB|MB)/s  剩余 (\d+ 秒|\d+ 分 \d\d 秒)$)");
  const auto events = told->Events();
  std::vector<std::pair<Clock::time_point, std::string>> figures;
  std::size_t installing = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string& what = events[i].second;
    if (what == "status:正在安装...") installing = std::min(installing, i);
    if (what.rfind("rate:", 0) != 0 || what == "rate:") continue;
    EXPECT_LT(i, installing) << "figures after the download: " << what;
    figures.emplace_back(events[i].first, what.substr(5));
  }
  ASSERT_GE(figures.size(), 2u) << testing::PrintToString(events);
  ASSERT_LT(installing, events.size());
  EXPECT_EQ(events[installing - 1].second, "rate:") << "the figures go before the unpack's status comes";

  // One second of the monitor's wait and two of samples before the first figures.
  EXPECT_GE(figures.front().first - started, 3s);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    EXPECT_TRUE(std::regex_match(figures[i].second, kFigures)) << figures[i].second;
    // Never more than the pace, which a loaded machine may only lower; a burst of catching up
    // is spread over the seconds averaged.
    EXPECT_GT(RateOf(figures[i].second), 0) << figures[i].second;
    EXPECT_LE(RateOf(figures[i].second), 1.5 * kPace) << figures[i].second;
    if (i > 0) {
      EXPECT_GE(figures[i].first - figures[i - 1].first, 900ms) << "changes at most once a second";
    }
  }
}

TEST_F(RateFigures, AFailedDownloadTakesItsFiguresAwayBeforeTheBox) {
  testing_http::LoopbackServer server;
  auto told = std::make_shared<Told>();
  // The download breaks off once the figures are up, and the next try finds nothing: the
  // counters stay where the break left them.
  ServePaced(server, "/breaks.7z", SolidPackage(), [told] { return told->figuresShown.load(); });
  install::StartInstallThreads(Package(server.Url("/breaks.7z")), ControlsTelling(told));
  ASSERT_TRUE(testing_support::WaitUntil([] { return install::g_bInstallFinished.load(); }));

  const auto events = told->Events();
  std::size_t box = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].second == "box:下载出错请重新打开") box = std::min(box, i);
  }
  ASSERT_LT(box, events.size()) << testing::PrintToString(events);
  ASSERT_GE(box, 2u);
  EXPECT_TRUE(told->figuresShown);
  EXPECT_EQ(events[box - 1].second, "rate:") << testing::PrintToString(events);
  for (std::size_t i = box; i < events.size(); ++i) {
    EXPECT_TRUE(events[i].second.rfind("rate:", 0) != 0) << "figures while the box is up: " << events[i].second;
  }
}

}  // namespace
}  // namespace worker_test
