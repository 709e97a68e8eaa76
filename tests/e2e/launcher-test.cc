// The launcher's whole job, watched from outside: what the demo server received, what landed on
// disk, what the game client was started with, what the log says and what the windows do.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include "e2e/launcher-fixture.h"
#include "support/files.h"
#include "ui/progress-figures.h"
#include "web/base64.h"

namespace e2e {
namespace {

constexpr const char* kWebMessageCaption = "来自网页的消息";  // the box of AppLogin during the install

// A package of a few megabytes, paced so that it is still arriving when the case acts, however
// long a loaded machine takes to show the page first: the cases end the launcher before the
// download does, so the pace costs them nothing.
const std::vector<std::string> kSlowPackage = {"--filler-bytes", "2000000", "--rate", "50000"};

// An empty subclass, so that the cases which need no helper get a test-suite name of their own; it
// adds no state and no steps to LauncherTest.
class Launcher : public LauncherTest {};

// Cases that first install the game completely and log in once; InstallAndLogIn leaves the game
// folder holding the client's cvlclient.* records for the case to check.
class FirstRun : public LauncherTest {
 protected:
  // Runs the launcher in the empty install folder until the install has finished and the page
  // has loaded, logs `user` in, and expects the launcher to end with 0. Returns the dialog's
  // window id as the launcher saw it.
  unsigned long InstallAndLogIn(const std::vector<std::string>& args, const std::string& user) {
    // The Process kills and reaps the launcher when it goes out of scope still running, so a check
    // that fails early in this helper never leaves a launcher behind for the next case.
    Process launcher = Launch(args);
    unsigned long window = WaitForWindow(kTitle);
    EXPECT_NE(window, 0u) << LauncherOutput();
    // Both events are awaited because their order varies from run to run: the first case only
    // requires web_load somewhere among the install's four events, not at a fixed place.
    EXPECT_TRUE(WaitForEvent("decode_end")) << LauncherOutput();
    EXPECT_TRUE(WaitForEvent("web_load"));
    // The worker's last line comes just before it marks the install finished.
    EXPECT_TRUE(WaitUntil([&] { return LogHas("7z decode end2"); }));
    std::this_thread::sleep_for(200ms);
    Login(user);
    // A fatal failure inside Login only leaves Login itself; returning 0 here makes the caller's
    // ASSERT_NE(window, 0u) stop the case instead of waiting for an exit that cannot come.
    if (HasFatalFailure()) return 0;
    // WaitExit yields nothing when the launcher is still running after the limit, so a launcher
    // that does not end also fails this expectation.
    EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
    // The client's files may appear after the launcher has already exited with 0, so their
    // presence is polled rather than checked once.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(game_ / "cvlclient.args"); }));
    return window;
  }
};

TEST_F(FirstRun, InstallsTheGameAndStartsTheClientWithThePagesText) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string user = "Ada 玩家";
  // These arguments show up again below: 1180 in the client's command line, and tok and src in the
  // start URL as qxtc=tok&qxqd=src.
  unsigned long window = InstallAndLogIn({"--winid", "1180", "--fromc", "src", "--tokenc", "tok"}, user);
  ASSERT_NE(window, 0u);
  const fs::path home = dir_ / "home";
  // Canonical, because the launcher logs its working folder resolved ("work:" followed by this
  // path), and the client's recorded cwd is compared with the same string.
  const std::string install = fs::canonical(install_).string();
  const std::string game = game_.string();

  // Deployment, download and unpacking.
  EXPECT_TRUE(fs::is_regular_file(install_ / "cvl" / "7za.so"));
  // Masking the permissions with owner_exec gives none only when the owner may not execute, so
  // this checks that uninst was written executable.
  EXPECT_NE(fs::status(install_ / "uninst").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(ReadFile(home / "Desktop" / "Corvela.desktop").find("Exec="), std::string::npos);
  EXPECT_EQ(ReadFile(install_ / "cvl" / kPackageName), ReadFile(server_dir_ / kPackageName))
      << "the package file must hold exactly what the server sent";
  EXPECT_TRUE(fs::exists(game_ / "data" / "说明.txt"));
  EXPECT_EQ(fs::file_size(game_ / "data" / "world.bin"), 300000u);
  auto downloads = Record("download");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0]["complete"], true);
  // CURLcode 0 is libcurl's CURLE_OK; the trailing newline keeps a longer code that starts with 0
  // from matching.
  EXPECT_NE(LauncherOutput().find("download CURLcode:0\n"), std::string::npos);

  // The page was opened at the start URL with the token and the source.
  const std::string start_url =
      "/oauth2/5670?redirectUri=http://127.0.0.1:" + std::to_string(port_) + "/user/kvWebLogin?qxtc=tok&qxqd=src";
  auto requests = Record("request");
  EXPECT_TRUE(std::any_of(
      requests.begin(), requests.end(),
      [&](const nlohmann::json& r) { return r["host"] == "login" && r["target"] == start_url && r["status"] == 200; }))
      << "no request for " << start_url;

  // The client: the exact command line, its Base64 giving back the page's text, started in the
  // launcher's folder.
  const std::string command_line =
      game + "/cvlclient " + web::Base64Encode(user) + " 1180 " + std::to_string(window) + " end";
  // Traced for this case: the game path, "/cvlclient", the Base64 of "Ada 玩家", the --winid value
  // 1180, the window id the launcher saw, then "end", followed by one newline.
  EXPECT_EQ(ReadFile(game_ / "cvlclient.args"), command_line + "\n");
  // The text file holds the decoded text, so its non-ASCII part survives the trip through Base64
  // byte for byte.
  EXPECT_EQ(ReadFile(game_ / "cvlclient.text"), user);
  EXPECT_EQ(ReadFile(game_ / "cvlclient.cwd"), install + "\n");

  // The reports: start first, the install's four in order, the page, the game, the close last.
  auto events = Record("event");
  std::vector<std::string> types = EventTypes();
  // Eight reports: launch_start, the four install events, web_load, game_start and close launch; a
  // ninth would mean something was reported twice.
  ASSERT_EQ(types.size(), 8u) << testing::PrintToString(types);
  EXPECT_EQ(types.front(), "launch_start");
  EXPECT_EQ(types[6], "game_start");
  EXPECT_EQ(types[7], "close launch");
  // types[1] to types[5]: the install's four events and web_load in whatever order the page load
  // raced them; once web_load is removed, the remaining four must be in install order.
  std::vector<std::string> middle(types.begin() + 1, types.begin() + 6);
  EXPECT_EQ(std::count(middle.begin(), middle.end(), "web_load"), 1);
  std::erase(middle, "web_load");
  EXPECT_EQ(middle, (std::vector<std::string>{"download_start", "download_end", "decode_start", "decode_end"}));
  for (const auto& e : events) {
    // The server marks every event it checks; its "problem" field is printed when the signature or
    // the form is wrong.
    EXPECT_TRUE(e["signature_valid"] == true && e["well_formed"] == true) << e["type"] << ": " << e["problem"];
  }

  // The log, thread by thread: the main thread from "work:" to "close launch", the worker's
  // steps, and the monitor's samples ending where the download did.
  auto lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // The first line the launcher logs is "work:" from its main thread, so that line's thread id
  // names the main thread.
  const std::string main_thread = lines.front().thread;
  std::map<std::string, std::vector<std::string>> by_thread;
  // Grouping keeps file order within each thread, since LogLines is in file order.
  for (const auto& line : lines) by_thread[line.thread].push_back(line.text);
  EXPECT_EQ(by_thread[main_thread],
            (std::vector<std::string>{
                "work:" + install,
                "cfg check start",
                "check path:" + game,
                "check gamePath:http://127.0.0.1:" + std::to_string(port_) + "/package/brindle/corvela-demo.7z",
                "check packageName:./cvl/corvela-demo.7z",
                "cfg not verified: no key is built in",
                "cfg check end",
                "szCmdline:--winid 1180 --fromc src --tokenc tok",
                "winid:1180,From:src,token:tok",
                "Source:src,wszPathLink:" + (home / "Desktop" / "Corvela.desktop").string(),
                "AppLogin Start Game",
                command_line,
                "AppLogin Start End",
                "close launch",
            }));
  // Exactly three writers; combined with the loop below, this leaves exactly one thread to be the
  // monitor.
  ASSERT_EQ(by_thread.size(), 3u) << "the main thread, the install worker and the monitor";
  // The demo server serves no ranges unless asked: the package downloads, then unpacks.
  const std::string no_ranges =
      "download: no ranges for the package (Requested range was not delivered by the server, HTTP status 200), "
      "unpacking after the download";
  const std::vector<std::string> worker_steps = {
      "download start", no_ranges,         "download try 1:complete, HTTP status 200",
      "download end",   "7z decode start", " packageName:./cvl/corvela-demo.7z, path:" + game,
      "7z decode end",  "7z decode end2"};
  std::vector<std::string> monitor;
  for (auto& [thread, texts] : by_thread) {
    if (thread == main_thread) continue;
    // The worker is recognized by its first line; any other non-main thread is taken for the
    // monitor.
    if (texts.front() == "download start") {
      EXPECT_EQ(texts, worker_steps);
    } else {
      monitor = texts;
    }
  }
  ASSERT_FALSE(monitor.empty());
  // regex_match needs the whole line to fit, so a sample line with any extra text fails.
  static const std::regex kSample(R"(m_ulnow:(\d+),m_ultotal:(\d+))");
  for (const auto& text : monitor) EXPECT_TRUE(std::regex_match(text, kSample)) << text;
  std::smatch last;
  ASSERT_TRUE(std::regex_match(monitor.back(), last, kSample));
  // The sub-matches are compared as text: "m_ulnow:1200,m_ultotal:1200" passes, while
  // "m_ulnow:800,m_ultotal:1200" fails.
  EXPECT_EQ(last[1], last[2]) << "the monitor ends when the counters meet";
}

TEST_F(FirstRun, SecondRunDownloadsNothingAndWritesNothingNew) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NE(InstallAndLogIn({"--fromc", "src", "--tokenc", "tok"}, "Ada"), 0u);
  const size_t events_before = Record("event").size();
  const size_t requests_before = Record("request").size();
  const std::string registry_before = ReadFile(dir_ / "registry" / "HKEY_LOCAL_MACHINE.reg");
  // Snapshot keys are compared as paths under `root`, so the prefix tests (rfind at 0) drop the
  // log folder and the client's record files, which both runs are expected to write.
  auto written_by_launcher = [&](const fs::path& root) {
    auto files = Snapshot(root);
    std::erase_if(files, [](const auto& f) {
      return f.first.rfind("cvl/logs/", 0) == 0 || f.first.rfind("game/cvlclient.", 0) == 0;
    });
    return files;
  };
  const auto install_before = written_by_launcher(install_);
  // The web engine keeps its caches under the home; the launcher writes only the desktop and
  // menu entries and the icon.
  const auto desktop_before = Snapshot(dir_ / "home" / "Desktop");
  const fs::path data = dir_ / "home/.local/share";
  const auto menu_before = Snapshot(data / "applications");
  const auto icons_before = Snapshot(data / "icons");
  // Guards against a vacuous comparison: two empty snapshots would be equal even if the second run
  // wrote menu entries or icons.
  ASSERT_FALSE(menu_before.empty());
  ASSERT_FALSE(icons_before.empty());

  Process launcher = Launch({"--fromc", "src", "--tokenc", "tok"}, "second.out");
  ASSERT_NE(WaitForWindow(kTitle), 0u) << LauncherOutput("second.out");
  // The two new reports are launch_start and web_load, so the page is ready before Login hands it
  // the user.
  ASSERT_TRUE(WaitUntil([&] { return Record("event").size() >= events_before + 2; }));
  ASSERT_NO_FATAL_FAILURE(Login("Bob"));
  ASSERT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput("second.out");
  // "Bob" tells the second run's client record from the first's "Ada", so this waits for the
  // second client specifically.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(game_ / "cvlclient.text") == "Bob"; }));

  std::vector<std::string> types = EventTypes();
  // Only the reports after the baseline count; with no download_* or decode_* among them, the
  // second run installed nothing.
  EXPECT_EQ(std::vector<std::string>(types.begin() + static_cast<long>(events_before), types.end()),
            (std::vector<std::string>{"launch_start", "web_load", "game_start", "close launch"}));
  auto requests = Record("request");
  for (size_t i = requests_before; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]["target"].get<std::string>().find(kPackageName), std::string::npos)
        << "the second run asked for the package: " << requests[i]["target"];
  }
  EXPECT_EQ(written_by_launcher(install_), install_before);
  EXPECT_EQ(Snapshot(dir_ / "home" / "Desktop"), desktop_before);
  EXPECT_EQ(Snapshot(data / "applications"), menu_before);
  EXPECT_EQ(Snapshot(data / "icons"), icons_before);
  EXPECT_EQ(ReadFile(dir_ / "registry" / "HKEY_LOCAL_MACHINE.reg"), registry_before);
  auto lines = LogLines();
  auto count = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; });
  };
  // One "work:" and one "close launch" per run makes two of each, while "download start" comes
  // from the first run alone.
  EXPECT_EQ(count("work:" + fs::canonical(install_).string()), 2);
  EXPECT_EQ(count("download start"), 1);
  EXPECT_EQ(count("close launch"), 2);
  // The first run's output holds "download CURLcode:0", so any mention of download here means the
  // second run tried one.
  EXPECT_EQ(LauncherOutput("second.out").find("download"), std::string::npos);
}

// The output of `command`; empty when it cannot be run.
std::string CommandOutput(const std::string& command) {
  std::string output;
  // popen runs `command` through the shell, which is what lets callers use 2>&1 and a second
  // command; the exit status from pclose is discarded.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[512];
  // Reads until fread returns 0, at end of output or on an error alike.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

TEST_F(Launcher, TheMenuEntryNamesTheWindowsClassAndTheInstalledIcon) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Process launcher = Launch({});
  unsigned long window = WaitForWindow(kTitle);
  ASSERT_NE(window, 0u) << LauncherOutput();

  // WM_CLASS(STRING) = "<name>", "<class>": desktops match StartupWMClass against the class.
  const std::string xprop = CommandOutput("xprop -id " + std::to_string(window) + " WM_CLASS");
  std::smatch wm_class;
  // The second quoted value is the window's class, which is what StartupWMClass must equal.
  ASSERT_TRUE(std::regex_search(xprop, wm_class, std::regex(R"re(WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)")re")))
      << xprop;
  const fs::path data = dir_ / "home/.local/share";
  const fs::path menu_entry = data / "applications/io.corvela.Launcher.desktop";
  const fs::path desktop_entry = dir_ / "home/Desktop/Corvela.desktop";
  const std::string entry = ReadFile(menu_entry);
  EXPECT_EQ(testing_support::EntryValue(entry, "StartupWMClass"), wm_class[2].str()) << entry;
  // The desktop shortcut must be the same bytes as the menu entry.
  EXPECT_EQ(ReadFile(desktop_entry), entry);

  const std::optional<std::string> icon = testing_support::EntryValue(entry, "Icon");
  ASSERT_TRUE(icon) << entry;
  EXPECT_EQ(ReadFile(data / "icons/hicolor/64x64/apps" / (*icon + ".png")), ReadFile(CVL_ICON_ART));
  for (const fs::path& written : {menu_entry, desktop_entry}) {
    // "echo status $?" prints the validator's exit status after its output, so expecting exactly
    // "status 0\n" also fails on any warning it prints.
    const std::string said = CommandOutput("desktop-file-validate '" + written.string() + "' 2>&1; echo status $?");
    EXPECT_EQ(said, "status 0\n") << written;
  }

  // Esc is pressed only after the install has finished, so it ends an idle launcher rather than
  // one still unpacking.
  ASSERT_TRUE(WaitUntil([&] { return LogHas("7z decode end2"); }));
  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
}

TEST_F(Launcher, SecondStartRaisesTheFirstAndLeavesWithoutALogLine) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  Process first = Launch({});
  unsigned long window = WaitForWindow(kTitle);
  ASSERT_NE(window, 0u) << LauncherOutput();
  ASSERT_TRUE(WaitForEvent("web_load"));
  ASSERT_TRUE(WaitUntil([&] { return LogHas("7z decode end2"); }));
  // Once the monitor has ended the first launcher logs nothing more by itself, so the log
  // comparison below cannot be upset by its own samples.
  ASSERT_TRUE(WaitUntil([&] { return MonitorEnded(); }));
  // A full-screen cover put above the window; the window ending up stacked above the cover again
  // is how the raise is seen.
  unsigned long cover = x_.OpenCover(1920, 1080);
  ASSERT_TRUE(x_.StackedAbove(cover, window));
  const auto logs_before = Snapshot(install_ / "cvl" / "logs");
  std::string log_text_before;
  for (const auto& f : LogFiles()) log_text_before += ReadFile(f);

  Process second = Launch({}, "second.out");
  EXPECT_EQ(second.WaitExit(), std::optional<int>(0)) << LauncherOutput("second.out");
  EXPECT_TRUE(WaitUntil([&] { return x_.StackedAbove(window, cover); }))
      << "the first launcher's window was not raised";
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(Snapshot(install_ / "cvl" / "logs").size(), logs_before.size());
  std::string log_text_after;
  for (const auto& f : LogFiles()) log_text_after += ReadFile(f);
  EXPECT_EQ(log_text_after, log_text_before);
  EXPECT_EQ(LauncherOutput("second.out").find("LOG_"), std::string::npos) << LauncherOutput("second.out");
  auto types = EventTypes();
  EXPECT_EQ(std::count(types.begin(), types.end(), "launch_start"), 1);

  x_.CloseCover(cover);
  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(first.WaitExit(), std::optional<int>(0));
}

TEST_F(Launcher, EscDuringTheDownloadEndsCleanlyAndLeavesThePartialPackage) {
  ASSERT_NO_FATAL_FAILURE(StartServer(kSlowPackage));
  Process launcher = Launch({});
  unsigned long window = WaitForWindow(kTitle);
  ASSERT_NE(window, 0u) << LauncherOutput();
  const fs::path package = install_ / "cvl" / kPackageName;
  // file_size with an error_code returns static_cast<uintmax_t>(-1) on failure, which is above 0;
  // hence the separate check of ec.
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code ec;
    return fs::file_size(package, ec) > 0 && !ec;
  }));

  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
  const auto full = fs::file_size(server_dir_ / kPackageName);
  const auto partial = fs::file_size(package);
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, full) << "the download should still have been running";
  // The partial file must be an exact prefix of the server's package: it is compared with the
  // package's first `partial` bytes.
  EXPECT_EQ(ReadFile(package), ReadFile(server_dir_ / kPackageName).substr(0, partial));
  ASSERT_TRUE(WaitForEvent("close launch"));
  auto types = EventTypes();
  EXPECT_EQ(types.back(), "close launch");
  // No decode_start means Esc ended the work before anything was unpacked.
  EXPECT_EQ(std::count(types.begin(), types.end(), "decode_start"), 0);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back().text, "close launch");
  // The server's download record may arrive after the launcher has exited, so it is awaited before
  // its "complete" field is read.
  EXPECT_TRUE(WaitUntil([&] { return !Record("download").empty(); }));
  EXPECT_EQ(Record("download").at(0)["complete"], false);
}

TEST_F(Launcher, AppLoginDuringTheDownloadShowsTheBoxAndStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartServer(kSlowPackage));
  Process launcher = Launch({});
  unsigned long window = WaitForWindow(kTitle);
  ASSERT_NE(window, 0u) << LauncherOutput();
  ASSERT_TRUE(WaitForEvent("web_load"));
  // Both are awaited so that the login lands while the slow package is still arriving, which is
  // the case under test.
  ASSERT_TRUE(WaitForEvent("download_start"));
  ASSERT_NO_FATAL_FAILURE(Login("Ada"));

  unsigned long box = WaitForWindow(kWebMessageCaption);
  ASSERT_NE(box, 0u) << "no box titled " << kWebMessageCaption;
  EXPECT_FALSE(HasEvent("download_end")) << "the download should still be running";
  // Return dismisses the box.
  ASSERT_TRUE(PressKey(box, "Return"));
  ASSERT_TRUE(WaitUntil([&] { return LogHas("AppLogin file does not exist paht"); }));
  EXPECT_TRUE(LogHas("wszExePath:" + game_.string() + "/cvlclient"));
  EXPECT_FALSE(LogHas("AppLogin Start Game"));
  // The page starts over: a second request for the start URL at the login host.
  EXPECT_TRUE(WaitUntil([&] {
    auto requests = Record("request");
    return std::count_if(requests.begin(), requests.end(), [](const nlohmann::json& r) {
             return r["host"] == "login" && r["target"].get<std::string>().rfind("/oauth2/5670", 0) == 0;
           }) == 2;
  }));
  EXPECT_TRUE(launcher.Running());
  EXPECT_EQ(x_.FirstViewableWindow(kWebMessageCaption), 0u);

  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
  // No client records were written and no game_start was reported, so nothing was started.
  EXPECT_FALSE(fs::exists(game_ / "cvlclient.args"));
  EXPECT_FALSE(HasEvent("game_start"));
}

TEST_F(Launcher, PackageAnswered404ShowsTheDownloadErrorBoxThenCloses) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--package-fault", "404"}));
  Process launcher = Launch({});
  unsigned long window = WaitForWindow(kTitle);
  ASSERT_NE(window, 0u) << LauncherOutput();
  ASSERT_TRUE(WaitForEvent("download_end"));
  // CURLcode 22 is libcurl's CURLE_HTTP_RETURNED_ERROR, the code for an HTTP error status.
  EXPECT_NE(LauncherOutput().find("download CURLcode:22\n"), std::string::npos) << LauncherOutput();
  ASSERT_NO_FATAL_FAILURE(ExpectDownloadErrorBoxThenClose(launcher, window));
  EXPECT_EQ(ReadFile(install_ / "cvl" / kPackageName).find("Not Found"), std::string::npos)
      << "an error page is never saved as the package";
  EXPECT_TRUE(LogHas("download err:HTTP response code said error, HTTP status 404"));
}

TEST_F(Launcher, RefusedPackageConnectionShowsTheErrorBoxAndTheNextStartDownloads) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--package-fault", "refused"}));
  Process launcher = Launch({});
  unsigned long window = WaitForWindow(kTitle);
  ASSERT_NE(window, 0u) << LauncherOutput();
  ASSERT_TRUE(WaitForEvent("download_end"));
  // CURLcode 7 is libcurl's CURLE_COULDNT_CONNECT, as for a refused connection.
  EXPECT_NE(LauncherOutput().find("download CURLcode:7\n"), std::string::npos) << LauncherOutput();
  ASSERT_NO_FATAL_FAILURE(ExpectDownloadErrorBoxThenClose(launcher, window));
  // Runs only once the first launcher has closed, since ExpectDownloadErrorBoxThenClose waits for
  // that exit.
  ASSERT_NO_FATAL_FAILURE(ExpectNextStartInstalls());
}

// Pixels of `rect` of the launcher's window near the text colour (141, 102, 127), which the
// picture under the bar does not have.
int TextPixels(XDisplay& x, unsigned long window, ui::Rect rect) {
  int count = 0;
  // Each pixel is packed as 0xRRGGBB. A pixel counts when the summed channel differences stay
  // under 60: (150, 100, 120) gives 9 + 2 + 7 = 18 and counts, and (200, 102, 127) gives 59 and
  // counts, but (201, 102, 127) gives 60 and does not.
  for (std::uint32_t p : x.Pixels(window, rect.x, rect.y, rect.width, rect.height)) {
    const int red = static_cast<int>(p >> 16 & 0xFF), green = static_cast<int>(p >> 8 & 0xFF),
              blue = static_cast<int>(p & 0xFF);
    if (std::abs(red - 141) + std::abs(green - 102) + std::abs(blue - 127) < 60) ++count;
  }
  return count;
}

// A package paced at 300 KB/s: the rate and time left appear under the bar's right end while it
// downloads, and are gone once the game is installed.
TEST_F(Launcher, TheRateAndTimeLeftShowUnderTheBarWhileThePackageDownloads) {
  // At 300000 bytes a second, the 3000000 filler bytes take about ten seconds, long enough for the
  // figures to be drawn and sampled.
  ASSERT_NO_FATAL_FAILURE(StartServer({"--filler-bytes", "3000000", "--rate", "300000"}));
  Process launcher = Launch({});
  unsigned long window = WaitForWindow(kTitle);
  ASSERT_NE(window, 0u) << LauncherOutput();
  // More than 40 text-coloured pixels are taken as figures being drawn; once the install has
  // finished, none must remain.
  ASSERT_TRUE(WaitUntil([&] { return TextPixels(x_, window, ui::kProgressFiguresRect) > 40; })) << LauncherOutput();
  EXPECT_FALSE(HasEvent("download_end")) << "the figures are the download's";
  ASSERT_TRUE(WaitUntil([&] { return LogHas("7z decode end2"); })) << LauncherOutput();
  EXPECT_TRUE(WaitUntil([&] { return TextPixels(x_, window, ui::kProgressFiguresRect) == 0; }));
  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
}

}  // namespace
}  // namespace e2e
