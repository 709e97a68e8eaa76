#pragma once
// The install worker's surroundings, shared by the worker's test files: a loopback server for the
// package and the statistics reports, a temp folder as the launcher's folder with the real
// plug-in in cvl/, and the dialog's controls replaced by a recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "install/download-engine.h"
#include "install/install-worker.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "support/environment.h"
#include "support/loopback-server.h"
#include "support/main-log.h"
#include "support/temp-dir.h"
#include "support/wait.h"
#include "telemetry/report-queue.h"

namespace worker_test {

namespace fs = std::filesystem;

// What the worker and the monitor did to the dialog.
struct Recorder {
  std::mutex lock;
  std::vector<std::string> statusTexts;
  std::vector<std::string> boxes;
  std::vector<std::pair<int, int>> ranges;
  std::vector<int> positions;
  int paints = 0;

  install::InstallControls Controls() {
    install::InstallControls controls;
    controls.setStatusText = [this](const std::wstring& text) {
      std::lock_guard guard(lock);
      statusTexts.push_back(platform::WideToUtf8(text));
    };
    controls.setProgressRange = [this](int lower, int upper) {
      std::lock_guard guard(lock);
      ranges.emplace_back(lower, upper);
    };
    controls.setProgressPos = [this](int position) {
      std::lock_guard guard(lock);
      positions.push_back(position);
    };
    controls.paintProgress = [this] {
      std::lock_guard guard(lock);
      ++paints;
    };
    controls.messageBox = [this](const std::wstring& text, const std::wstring& caption) {
      std::lock_guard guard(lock);
      boxes.push_back(platform::WideToUtf8(text) + "|" + platform::WideToUtf8(caption));
    };
    return controls;
  }
};

// One loopback server for the whole program, whichever suites run in it and in whatever order:
// the engine reads the statistics URL once, so a server per suite would leave every later suite's
// reports going to a server that is gone.
//   /log/log     records each report's type
//   /pkg.7z      the package given to Serve
//   /missing.7z  a 404 error page
//   /cut.7z      announces the whole package, sends half and hangs up
//   /moved.7z     redirects (absolute Location) to /cdn/hop.7z, which redirects (relative) to
//                 /pkg.7z
//   /stay.7z      a 302 whose body is the package, with no Location
//   /partial.7z   the package as a 206 answer to a plain GET
//   /loop.7z      redirects to itself
//   /flaky.7z     the package, after a 503 (with Retry-After: 1) and then plain 503s for the
//                 number of requests given to FailNext
// The launcher's log goes to a folder of its own for the whole program.
class PackageServer : public testing::Environment {
 public:
  void SetUp() override {
    testing_log::StartMainLog(logs_.path());
    server_ = new testing_http::LoopbackServer;
    server_->server().Post("/log/log", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard guard(lock_);
      const auto start = request.body.find("type=") + 5;
      events_.push_back(request.body.substr(start, request.body.find('&', start) - start));
    });
    server_->server().Get("/pkg.7z", [this](const httplib::Request&, httplib::Response& response) {
      ++packageRequests_;
      response.set_content(Package(), "application/x-7z-compressed");
    });
    server_->server().Get("/missing.7z", [this](const httplib::Request&, httplib::Response& response) {
      ++packageRequests_;
      response.status = 404;
      response.set_content("<html><body>404 Not Found</body></html>", "text/html");
    });
    server_->server().Get("/cut.7z", [this](const httplib::Request&, httplib::Response& response) {
      ++packageRequests_;
      const std::string package = Package();
      response.set_content_provider(package.size(), "application/x-7z-compressed",
                                    [package](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write(package.data(), package.size() / 2);
                                      return false;
                                    });
    });
    server_->server().Get("/moved.7z", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(server_->Url("/cdn/hop.7z"));
    });
    server_->server().Get("/cdn/hop.7z", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("../pkg.7z", 307);
    });
    server_->server().Get("/stay.7z", [this](const httplib::Request&, httplib::Response& response) {
      ++packageRequests_;
      response.status = 302;
      response.set_content(Package(), "application/x-7z-compressed");
    });
    server_->server().Get("/partial.7z", [this](const httplib::Request&, httplib::Response& response) {
      ++packageRequests_;
      response.status = 206;
      response.set_content(Package(), "application/x-7z-compressed");
    });
    server_->server().Get("/loop.7z", [this](const httplib::Request&, httplib::Response& response) {
      ++packageRequests_;
      response.set_redirect("/loop.7z");
    });
    server_->server().Get("/flaky.7z", [this](const httplib::Request&, httplib::Response& response) {
      ++packageRequests_;
      const int failure = failuresServed_++;
      if (failure < failuresToServe_) {
        response.status = 503;
        if (failure == 0) response.set_header("Retry-After", "1");
        return;
      }
      response.set_content(Package(), "application/x-7z-compressed");
    });
    testing_support::SetEnvironment("CVL_STRING_154", server_->Url("/log/log"));
  }
  void TearDown() override {
    delete server_;
    server_ = nullptr;
  }

  std::string Url(const std::string& path) const { return server_->Url(path); }

  // The launcher's log lines on disk, from the `first`-th on.
  std::vector<std::string> LogLines(std::size_t first = 0) const {
    const std::vector<std::string> all = testing_log::LogTexts(logs_.path());
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
  }

  void Serve(std::string package) {
    std::lock_guard guard(lock_);
    package_ = std::move(package);
  }
  std::string Package() {
    std::lock_guard guard(lock_);
    return package_;
  }
  int PackageRequests() const { return packageRequests_; }
  void FailNext(int count) {
    failuresServed_ = 0;
    failuresToServe_ = count;
  }
  std::vector<std::string> Events() {
    std::lock_guard guard(lock_);
    return events_;
  }
  // Forgets the requests and reports seen so far.
  void Reset() {
    packageRequests_ = 0;
    std::lock_guard guard(lock_);
    events_.clear();
  }

 private:
  testing_support::TempDir logs_;
  testing_http::LoopbackServer* server_ = nullptr;
  std::mutex lock_;
  std::string package_;
  std::vector<std::string> events_;
  std::atomic<int> packageRequests_{0};
  std::atomic<int> failuresServed_{0};
  std::atomic<int> failuresToServe_{0};
};

inline PackageServer* const g_server =
    static_cast<PackageServer*>(testing::AddGlobalTestEnvironment(new PackageServer));

// The build's files, taken before any test changes the current directory: on Windows a path
// from the build host has no drive and would resolve on the drive of the test's folder.
inline const fs::path kPlugin = fs::absolute(CVL_TEST_PLUGIN);
inline const fs::path kOldLayoutPlugin = fs::absolute(CVL_TEST_OLD_LAYOUT);
inline const fs::path kPackages = fs::absolute(CVL_TEST_PACKAGES);

// The launcher's files by the system's names, as package items name them.
inline std::wstring Item(const fs::path& launcherFile) {
  return platform::Utf8ToWide(launcherFile.lexically_normal().generic_string());
}

// Each test in a fresh launcher folder (the current directory) holding the plug-in in cvl/, with
// the worker's shared state and the server's records cleared.
class WorkerFixture : public testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    previous_ = fs::current_path();
    fs::current_path(root_);
    fs::create_directories(platform::kDataFolder);
    fs::copy_file(kPlugin, platform::kPluginPath);
    install::g_bInstallFinished = false;
    // Failures are tried again here as anywhere, but without the player's waits.
    install::DownloadEngine::GetInstance().m_retryBaseDelay = std::chrono::milliseconds(1);
    install::DownloadEngine::m_ulnow = 0;
    install::DownloadEngine::m_ultotal = 0;
    // Reports of an earlier test still on their way would count for this one.
    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    g_server->Reset();
    MarkLog();
  }

  // Forgets the log lines so far. Lines still on their way would count for what follows.
  void MarkLog() {
    ASSERT_TRUE(testing_log::WaitForWrittenLog());
    firstLogLine_ = g_server->LogLines().size();
  }
  void TearDown() override { fs::current_path(previous_); }

  static PackageServer& server() { return *g_server; }
  // What was logged since the mark, once the line `last` is among it.
  std::vector<std::string> LogLinesUntil(const std::string& last) const {
    std::vector<std::string> lines;
    testing_support::WaitUntil([&] {
      lines = g_server->LogLines(firstLogLine_);
      return std::find(lines.begin(), lines.end(), last) != lines.end();
    });
    return lines;
  }
  fs::path GameClient() const { return root_ / "game" / platform::kGameClientFileName; }

  install::InstallPackage Package(const std::string& url, const std::string& file = "./cvl/game.7z") const {
    return {url, file, (root_ / "game").string()};
  }

  testing_support::TempDir folder_;
  fs::path root_;
  fs::path previous_;
  std::size_t firstLogLine_ = 0;
};

}  // namespace worker_test
