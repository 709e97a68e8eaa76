// The real cvl_qx.exe under Wine, started in an empty folder against loopback servers for its
// download configuration, its package and its statistics, and worked from outside through the
// system's window calls, as a player's clicks would.
// First: httplib.h brings Winsock's headers, which must come before windows.h.
#include "support/loopback-server.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialog-app-login-win32.h"
#include "launcher-process-win32.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/launcher-sandbox.h"
#include "support/wait.h"
#include "support/win32-session.h"
#include "telemetry/md5.h"
#include "telemetry/report-body.h"
#include "telemetry/report-queue.h"
#include "ui/progress-figures.h"
#include "web/app-login.h"
#include "web/client-record.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::WaitUntil;

// The build's paths, made whole while the current folder is still the test program's.
const fs::path kLauncher = fs::absolute(CVL_QX);
const fs::path kPackage = fs::absolute(CVL_TEST_PACKAGE);
// A stand-in game client that records how it was started (tests/web/client-recorder.cc).
const fs::path kRecordingClient = fs::absolute(CVL_TEST_RECORDER);

constexpr int kCloseButton = 1004;
constexpr int kMinimizeButton = 1003;
constexpr int kProgress = 1006;
constexpr int kStatusLine = 1008;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring Text(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

// One run of the launcher built beside this test.
class Launcher : public testing_e2e::LauncherProcess {
 public:
  explicit Launcher(const fs::path& folder, const std::wstring& arguments = L"")
      : LauncherProcess(kLauncher, folder, arguments) {}
};

// The servers of one run: the download configuration, the package (sent in slices, slowly
// enough for the progress monitor to see it arrive) and the statistics endpoint.
class LauncherWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = ReadAll(kPackage);
    ASSERT_GT(package_.size(), 200000u);
    server_.server().Get("/cfg.json", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard<std::mutex> lock(mutex_);
      const nlohmann::json config = {
          {"path", gamePath_}, {"gamePath", server_.Url("/package.7z")}, {"packageName", "package.7z"}};
      response.set_content(config.dump(), "application/json");
    });
    server_.server().Get("/package.7z", [this](const httplib::Request& request, httplib::Response& response) {
      // The launcher first asks for the package's first bytes; this server gives no validator, so
      // the package then downloads whole. Only that is a fetch of the package.
      if (!request.has_header("Range")) ++packageRequests_;
      response.set_content_provider(package_.size(), "application/octet-stream",
                                    [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(slicePauseMs_));
                                      sink.write(package_.data() + offset, std::min<std::size_t>(length, 20000));
                                      return true;
                                    });
    });
    server_.server().Post("/log", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.push_back(request.body);
    });
    sandbox_.Set("CVL_STRING_155", server_.Url("/cfg.json"));
    sandbox_.Set("CVL_STRING_154", server_.Url("/log"));
  }

  // The game folder that the download configuration names (UTF-8).
  void SetGamePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    gamePath_ = path;
  }
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  // The statistics reports of one type.
  long CountReports(const std::string& type) {
    const std::vector<std::string> reports = Reports();
    return std::count_if(reports.begin(), reports.end(),
                         [&](const std::string& body) { return body.starts_with("type=" + type + "&"); });
  }
  // The log files of the launcher that ran in `folder`, one after the other.
  std::string Logs(const fs::path& folder) const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder / "cvl" / "logs")) all += ReadAll(entry.path());
    return all;
  }
  std::string Logs() const { return Logs(sandbox_.work()); }

  testing_sandbox::LauncherSandbox sandbox_;
  testing_http::LoopbackServer server_;
  std::string package_;
  std::atomic<int> packageRequests_{0};
  std::atomic<int> slicePauseMs_{100};  // each slice of 20000 bytes waits as long first
  std::mutex mutex_;
  std::string gamePath_ = "./game";
  std::vector<std::string> reports_;
};

// A first run: the window appears, the package downloads with the bar moving and unpacks, the
// files of the first run are written, and the close button ends the run with exit code 0; the
// log and the statistics tell the whole story.
TEST_F(LauncherWin32, InstallsIntoAnEmptyFolderAndClosesCleanly) {
  Launcher launcher(sandbox_.work());
  ASSERT_TRUE(launcher.started());
  HWND dialog = launcher.WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  HWND bar = ::GetDlgItem(dialog, kProgress);
  HWND status = ::GetDlgItem(dialog, kStatusLine);

  std::set<LRESULT> positions;
  ASSERT_TRUE(WaitUntil(
      [&] {
        positions.insert(::SendMessageW(bar, PBM_GETPOS, 0, 0));
        return Text(status) == L"下载完成";
      },
      testing_support::kEventLimit, 50ms));
  // The upper limit alone comes back as the answer: no record to share across processes.
  const LRESULT upper = ::SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
  EXPECT_EQ(upper, static_cast<LRESULT>(package_.size() / 1000));
  EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), upper);
  EXPECT_GE(positions.size(), 3u) << "the bar moved while the package arrived";

  const fs::path work = sandbox_.work();
  EXPECT_EQ(ReadAll(work / "game" / "cvlclient.exe"), "client");
  EXPECT_EQ(fs::file_size(work / "game" / "data" / "filler.bin"), CVL_TEST_FILLER_SIZE);
  EXPECT_GT(fs::file_size(work / "cvl" / "7za.dll"), 0u);
  EXPECT_GT(fs::file_size(work / "uninst.exe"), 0u);
  const auto link = testing_win32::ReadShellLink(sandbox_.desktop() / "Corvela.lnk");
  ASSERT_TRUE(link);
  EXPECT_TRUE(fs::equivalent(link->target, kLauncher)) << link->target;

  // A notice from the platform's client is only logged.
  const char notice[] = "1";
  COPYDATASTRUCT data{1, sizeof notice, const_cast<char*>(notice)};
  ::SendMessageW(dialog, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  ::PostMessageW(::GetDlgItem(dialog, kCloseButton), BM_CLICK, 0, 0);
  EXPECT_EQ(launcher.ExitCode(), 0u);

  const std::string logs = Logs();
  std::size_t at = 0;
  for (const char* line : {"work:", "cfg check end", "download start", "m_ulnow:", "download end", "7z decode start",
                           " packageName:./cvl/package.7z, path:./game", "7z decode end", "7z decode end2",
                           "OnWnNotifygame ", "close launch"}) {
    at = logs.find(line, at);
    EXPECT_NE(at, std::string::npos) << "no \"" << line << "\" in its place in\n" << logs;
    if (at == std::string::npos) break;
  }

  const std::vector<std::string> reports = Reports();
  const std::regex form("type=([^&]*)&.*&udid=([^&]*)&.*&sign=([0-9a-f]{32})");
  std::vector<std::string> types;
  for (const std::string& body : reports) {
    std::smatch field;
    ASSERT_TRUE(std::regex_match(body, field, form)) << body;
    types.push_back(field[1]);
    telemetry::MD5 md5;
    md5.Update(field[2].str() + std::string(telemetry::kSigningKey));
    EXPECT_EQ(field[3], md5.HexDigest()) << body;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"launch_start", "download_start", "download_end", "decode_start",
                                             "decode_end", "close launch"}));
}

// A package paced at 50 KB/s, which takes seconds: the line under the bar shows the rate and the
// time left while it downloads, never faster than the pace, and nothing once it is installed.
TEST_F(LauncherWin32, TheRateAndTimeLeftShowUnderTheBarWhileThePackageDownloads) {
  slicePauseMs_ = 400;
  Launcher launcher(sandbox_.work());
  ASSERT_TRUE(launcher.started());
  HWND dialog = launcher.WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  HWND status = ::GetDlgItem(dialog, kStatusLine);
  HWND figures = ::GetDlgItem(dialog, ui::IDC_PROGRESS_FIGURES);
  ASSERT_NE(figures, nullptr);
  RECT line{}, bar{};
  ::GetWindowRect(figures, &line);
  ::GetWindowRect(::GetDlgItem(dialog, kProgress), &bar);
  EXPECT_EQ(line.right, bar.right) << "right-aligned with the bar";
  EXPECT_GT(line.top, bar.bottom) << "under the bar, not over it";

  std::vector<std::wstring> shown;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::wstring text = Text(figures);
        if (!text.empty() && (shown.empty() || shown.back() != text)) {
          EXPECT_EQ(Text(status), L"下载中") << "the status line keeps its word";
          shown.push_back(text);
        }
        return Text(status) == L"下载完成";
      },
      testing_support::kEventLimit, 50ms));
  EXPECT_EQ(Text(figures), L"");
  ASSERT_FALSE(shown.empty());
  static const std::wregex kFigures(LR"(^(\d+(\.\d)?) (B|KB)/s  剩余 (\d+ 秒|\d+ 分 \d\d 秒)$)");
  for (const std::wstring& text : shown) {
    std::wsmatch m;
    ASSERT_TRUE(std::regex_match(text, m, kFigures)) << platform::WideToUtf8(text);
    const double rate = std::stod(m[1].str()) * (m[3] == L"KB" ? 1000 : 1);
    EXPECT_LE(rate, 1.5 * 50000) << platform::WideToUtf8(text);
  }
  ::PostMessageW(::GetDlgItem(dialog, kCloseButton), BM_CLICK, 0, 0);
  EXPECT_EQ(launcher.ExitCode(), 0u);
}

// A second start while the first window is up (minimized here) brings that window back to the
// front, no longer always on top, and leaves with exit code 0 before it has logged anything.
TEST_F(LauncherWin32, SecondStartRaisesTheFirstAndLeaves) {
  fs::create_directories(sandbox_.work() / "game");
  std::ofstream(sandbox_.work() / "game" / "cvlclient.exe") << "client";
  Launcher first(sandbox_.work());
  HWND dialog = first.WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  ::SendMessageW(::GetDlgItem(dialog, kMinimizeButton), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return ::IsIconic(dialog) != FALSE; }));
  // All the first has logged, once its writer has caught up: the window's size is its last line
  // while it waits for the player.
  ASSERT_TRUE(WaitUntil([&] { return Logs().find(" LOG_INFO screen ") != std::string::npos; }));
  const std::string logsBefore = Logs();

  Launcher second(sandbox_.work());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return !::IsIconic(dialog) && ::GetForegroundWindow() == dialog; }));
  EXPECT_FALSE(::GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(Logs(), logsBefore);

  ::PostMessageW(::GetDlgItem(dialog, kCloseButton), BM_CLICK, 0, 0);
  EXPECT_EQ(first.ExitCode(), 0u);
  EXPECT_EQ(Reports().size(), 2u) << "launch_start and close launch of the first only";
}

// The login page: the web browser control in the dialog asks the page's server for the start URL
// with the token and the source percent-encoded, in the document mode start-up selected for
// "cvl_qx.exe". Under Wine no page renders, so this is as far as the page gets here.
TEST_F(LauncherWin32, TheLoginPageIsAskedForWithTokenAndSourcePercentEncoded) {
  // Shared with the handler, which the server keeps after the case.
  const auto logins = std::make_shared<std::vector<std::string>>();
  server_.server().Get("/login", [this, logins](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    logins->push_back(request.target);
    response.set_content("<html><body>login</body></html>", "text/html");
  });
  sandbox_.Set("CVL_STRING_148", server_.Url("/login"));
  // The client is in place: no install runs beside.
  fs::create_directories(sandbox_.work() / "game");
  std::ofstream(sandbox_.work() / "game" / "cvlclient.exe") << "client";

  Launcher launcher(sandbox_.work(), L"--fromc=src/x?y \"--tokenc=tok en&k=v#1\"");
  HWND dialog = launcher.WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    return !logins->empty();
  }));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_FALSE(logins->empty()) << "the login page was never asked for";
    EXPECT_EQ(logins->front(), "/login?qxtc=tok%20en%26k%3Dv%231&qxqd=src%2Fx%3Fy");
  }
  wchar_t pageClass[64] = {};
  ::GetClassNameW(::GetDlgItem(dialog, 1009), pageClass, 64);
  EXPECT_STREQ(pageClass, L"CvlHtmlView") << "the page is in the placeholder's place";
  const auto emulation = platform::RegistryKey::Open(platform::RegistryRoot::kLocalMachine, app::kBrowserEmulationKey);
  ASSERT_TRUE(emulation);
  EXPECT_EQ(emulation->GetDword(app::kBrowserEmulationValueName), app::kBrowserEmulationMode);

  ::PostMessageW(::GetDlgItem(dialog, kCloseButton), BM_CLICK, 0, 0);
  EXPECT_EQ(launcher.ExitCode(), 0u);
}

// On a Chinese Windows the narrow code page is 936 and the folders have Chinese names: the
// launcher's own, and the absolute game folder that the configuration names. The first start
// installs into that folder; the second finds the client there, fetches nothing, shows the
// install finished and closes at once; and AppLogin, called in the launcher's dialog, starts the
// client from that folder.
TEST_F(LauncherWin32, AChineseGameFolderIsInstalledOnceAndItsClientStartedFromThere) {
  const fs::path install = sandbox_.root() / L"安装 目录";
  const fs::path game = sandbox_.root() / L"游戏 目录" / L"世界";
  fs::create_directories(install);
  const std::string gameDir = platform::WideToUtf8(game.wstring());
  SetGamePath(gameDir);

  {
    Launcher first(install);
    ASSERT_TRUE(first.started());
    HWND dialog = first.WaitForWindow();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Text(::GetDlgItem(dialog, kStatusLine)) == L"下载完成"; },
                          testing_support::kEventLimit, 50ms));
    ::PostMessageW(::GetDlgItem(dialog, kCloseButton), BM_CLICK, 0, 0);
    EXPECT_EQ(first.ExitCode(), 0u);
  }
  EXPECT_EQ(ReadAll(game / "cvlclient.exe"), "client");
  EXPECT_EQ(fs::file_size(game / "data" / "filler.bin"), CVL_TEST_FILLER_SIZE);
  EXPECT_EQ(packageRequests_, 1);

  {
    Launcher second(install);
    ASSERT_TRUE(second.started());
    HWND dialog = second.WaitForWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(platform::WideToUtf8(Text(::GetDlgItem(dialog, kStatusLine))), "下载完成");
    // An install under way would hold the window with its box.
    ::PostMessageW(::GetDlgItem(dialog, kCloseButton), BM_CLICK, 0, 0);
    EXPECT_EQ(second.ExitCode(), 0u);
  }
  EXPECT_EQ(packageRequests_, 1) << "the second start fetched the package again";
  EXPECT_EQ(CountReports("download_start"), 1);
  EXPECT_EQ(CountReports("launch_start"), 2);
  const std::string logs = Logs(install);
  const std::size_t download = logs.find("download start");
  EXPECT_NE(download, std::string::npos) << logs;
  EXPECT_EQ(download, logs.rfind("download start")) << "a second download in\n" << logs;

  // The installed client's place taken by one that records how it was started.
  fs::copy_file(kRecordingClient, game / "cvlclient.exe", fs::copy_options::overwrite_existing);
  server_.server().Get("/login", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><body>login</body></html>", "text/html");
  });
  sandbox_.Set("CVL_STRING_148", server_.Url("/login"));
  const testing_e2e::AppLoginRun run = testing_e2e::CallAppLoginInLaunchersDialog(gameDir, "hi");
  ASSERT_TRUE(run.ran);
  EXPECT_FALSE(run.installStarted);
  EXPECT_EQ(run.status, "下载完成");
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
  EXPECT_TRUE(run.answer);
  const std::optional<testing_web::Record> record = testing_web::WaitForRecord(game / "record");
  ASSERT_TRUE(record) << "the client did not start";
  ASSERT_FALSE(record->argv.empty());
  EXPECT_EQ(record->argv[0], web::ClientPath(gameDir));
  EXPECT_EQ(record->argv[1], "aGk=");
  EXPECT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
  EXPECT_EQ(CountReports("game_start"), 1);
}

}  // namespace
