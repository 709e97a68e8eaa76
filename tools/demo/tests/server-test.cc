// The demo server as the demo and the end-to-end tests run it: a separate process on loopback
// ports, spoken to over plain sockets so that the bytes sent are exactly the ones written here.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/files.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using nlohmann::json;

// Declared for posix_spawn, which passes the test's own environment on to the server.
extern char** environ;

namespace {

using testing_support::ReadFile;
using testing_support::WaitUntil;

// status stays 0 when the connection fails or the reply lacks an HTTP/1.1 status line and a blank
// line.
struct Reply {
  int status = 0;
  std::string headers, body;
};

// `headers`: more header lines, each ending in "\r\n".
Reply Http(int port, const std::string& method, const std::string& target, const std::string& body = {},
           const std::string& headers = {}) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reply r;
  // A refused connection returns an empty Reply instead of failing the test here.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return r;
  }
  // Connection: close makes the server end the connection after its reply, which is what ends the
  // read loop below; Content-Length is sent even for an empty body.
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                        "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // MSG_NOSIGNAL turns a write to a closed peer into an error, instead of a SIGPIPE that would end
  // the test process.
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[65536];
  // Reads to the end of the stream, so a reply is parsed only after the server has closed.
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<size_t>(n));
  close(fd);
  size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return r;
  // The three status digits follow "HTTP/1.1 " at offset 9.
  r.status = std::stoi(raw.substr(9, 3));
  // headers keeps the status line first and drops the blank line; body is everything after it,
  // unparsed and not de-chunked.
  r.headers = raw.substr(0, end);
  r.body = raw.substr(end + 4);
  return r;
}

// The value of the reply's header `name`, "" when it has none.
std::string HeaderOf(const Reply& r, const std::string& name) {
  // Searching for a preceding "\r\n" skips the status line and matches whole names only. The match
  // is case-sensitive, so name must be spelled as the server writes it.
  const size_t at = r.headers.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // The value begins after the CRLF, the name and ": ", so for "ETag" it starts at at + 8. On the
  // last header, find gives npos and substr runs to the end.
  const size_t from = at + name.size() + 4;
  return r.headers.substr(from, r.headers.find("\r\n", from) - from);
}

// Runs the server with `args`; output goes to `log`. Returns the process id.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  // argv[0] is the program itself. The strings are copied because argv needs non-const char
  // pointers that stay alive until posix_spawn returns.
  std::string program = CVL_DEMO_SERVER;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdout goes to the log, truncated on each spawn, and stderr is duplicated onto it, so both
  // appear in one file.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // The result of posix_spawn is not checked; on failure pid stays -1, which callers assert
  // against.
  posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal reads as 128 plus the signal number, as shells report it: SIGKILL gives 137,
  // never 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class DemoServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep directories apart between tests and between concurrent
    // runs.
    dir_ = fs::temp_directory_path() / ("demo-server-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run with the same name are cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    game_ = (dir_ / "game").string();
    // --filler-bytes sets the size of data/world.bin in the package, which the first test checks.
    std::vector<std::string> args = {"--game-dir",     game_,
                                     "--record",       (dir_ / "record.jsonl").string(),
                                     "--ports-file",   (dir_ / "ports").string(),
                                     "--filler-bytes", "200000"};
    // ExtraArgs is virtual and called here rather than in a constructor, so the fixtures below can
    // add their options.
    for (const std::string& a : ExtraArgs()) args.push_back(a);
    pid_ = Spawn(args, dir_ / "server.log");
    ASSERT_GT(pid_, 0);
    // The ports file appearing is taken as the sign that the server is ready; on timeout the
    // server's log is shown.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir_ / "ports"); }, std::chrono::seconds(30)))
        << ReadFile(dir_ / "server.log");
    std::istringstream ports(ReadFile(dir_ / "ports"));
    for (std::string line; std::getline(ports, line);) {
      // The prefixes are 10 and 16 characters long. DEMO_LOGIN_PORT= does not begin with
      // DEMO_PORT=, so neither line is taken for the other.
      if (line.rfind("DEMO_PORT=", 0) == 0) port_ = std::stoi(line.substr(10));
      if (line.rfind("DEMO_LOGIN_PORT=", 0) == 0) login_port_ = std::stoi(line.substr(16));
    }
    ASSERT_GT(port_, 0);
    ASSERT_GT(login_port_, 0);
  }

  virtual std::vector<std::string> ExtraArgs() const { return {}; }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Any other exit, including a death by signal, fails the test.
      EXPECT_EQ(WaitExit(pid_), 0) << "the server should end cleanly on SIGTERM";
    }
    fs::remove_all(dir_);
  }

  std::vector<json> RecordOf(const std::string& kind) {
    std::vector<json> lines;
    // The whole file is reread on each call; json::parse throws on a line that is not JSON, which
    // fails the test.
    std::istringstream in(ReadFile(dir_ / "record.jsonl"));
    for (std::string text; std::getline(in, text);) {
      json line = json::parse(text);
      if (line["kind"] == kind) lines.push_back(line);
    }
    return lines;
  }

  std::vector<json> WaitForRecord(const std::string& kind, size_t count) {
    std::vector<json> lines;
    // Lines are written after the reply goes out, so they are polled for up to 5 s. On timeout the
    // lines found so far are returned, and callers check the count.
    WaitUntil([&] { return (lines = RecordOf(kind)).size() >= count; }, std::chrono::seconds(5));
    return lines;
  }

  fs::path dir_;
  std::string game_;
  pid_t pid_ = -1;
  int port_ = 0, login_port_ = 0;
};

TEST_F(DemoServer, ConfigurationPointsAtAPackageThatUnpacksToTheDemoGame) {
  Reply cfg = Http(port_, "GET", "/package/brindle/PCDownloadCfg.json");
  ASSERT_EQ(cfg.status, 200);
  json doc = json::parse(cfg.body);
  // The configuration names the directory given by --game-dir, the package file name and the
  // package's full URL on this port.
  EXPECT_EQ(doc["path"], game_);
  EXPECT_EQ(doc["packageName"], "corvela-demo.7z");
  const std::string prefix = "http://127.0.0.1:" + std::to_string(port_);
  const std::string url = doc["gamePath"];
  ASSERT_EQ(url, prefix + "/package/brindle/corvela-demo.7z");

  // Fetched by the path part of that URL, the package must match, byte for byte, the package file
  // the server wrote into the test directory.
  Reply pkg = Http(port_, "GET", url.substr(prefix.size()));
  ASSERT_EQ(pkg.status, 200);
  EXPECT_NE(pkg.headers.find("Content-Length: " + std::to_string(pkg.body.size())), std::string::npos) << pkg.headers;
  EXPECT_EQ(pkg.body, ReadFile(dir_ / "corvela-demo.7z"));

  std::ofstream(dir_ / "got.7z", std::ios::binary) << pkg.body;
  std::string unpack = "cd '" + dir_.string() + "' && 7z x -y -oout got.7z >/dev/null";
  // Unpacks with the 7z program through the shell; the step fails if 7z is not installed or the
  // archive cannot be unpacked.
  ASSERT_EQ(std::system(unpack.c_str()), 0);
  auto perms = fs::status(dir_ / "out" / "cvlclient").permissions();
  // The exec permission, a file with a non-ASCII name and the filler's size all have to survive
  // packing.
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << "the client must stay executable";
  EXPECT_TRUE(fs::exists(dir_ / "out" / "data" / "说明.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "out" / "data" / "world.bin"), 200000u);

  // A whole GET sends every byte, so its one download line is complete, with bytes equal to size.
  auto downloads = WaitForRecord("download", 1);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0]["bytes"], pkg.body.size());
  EXPECT_EQ(downloads[0]["size"], pkg.body.size());
  EXPECT_EQ(downloads[0]["complete"], true);
}

// Without ranges asked for, the server is one that ignores them and gives no validator: a client
// must download the package whole before it unpacks. A request for a part stays recorded as one.
TEST_F(DemoServer, WithoutRangesEveryRequestGetsTheWholePackage) {
  const std::string target = "/package/brindle/corvela-demo.7z";
  const std::string package = ReadFile(dir_ / "corvela-demo.7z");
  // bytes=0-31 ends in a digit, so it counts as a part: it is recorded with kind range, here with
  // status 200 and the whole package's byte count.
  const Reply r = Http(port_, "GET", target, {}, "Range: bytes=0-31\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(HeaderOf(r, "ETag"), "");
  EXPECT_EQ(HeaderOf(r, "Accept-Ranges"), "");
  EXPECT_EQ(HeaderOf(r, "Content-Range"), "");
  EXPECT_EQ(r.body, package);
  auto ranges = WaitForRecord("range", 1);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0]["status"], 200);
  EXPECT_EQ(ranges[0]["bytes"], package.size());

  // A plain GET is recorded as a download instead.
  ASSERT_EQ(Http(port_, "GET", target).status, 200);
  auto downloads = WaitForRecord("download", 1);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0]["complete"], true);
}

class DemoServerWithRanges : public DemoServer {
  std::vector<std::string> ExtraArgs() const override { return {"--ranges", "yes"}; }
};

TEST_F(DemoServerWithRanges, AnswersRangesOfThePackageAsAWebServerDoes) {
  const std::string target = "/package/brindle/corvela-demo.7z";
  const std::string package = ReadFile(dir_ / "corvela-demo.7z");
  const size_t size = package.size();
  const std::string etag = HeaderOf(Http(port_, "GET", target), "ETag");
  // The 66 characters include the two quotes.
  ASSERT_EQ(etag.size(), 66u) << "a strong ETag of the digest, in quotes: " << etag;
  EXPECT_EQ(etag.front(), '"');
  const std::string total = "/" + std::to_string(size);
  struct Case {
    std::string range, if_range;
    int status;
    size_t first, last;  // the bytes expected, with 200 and 206
  };
  // The table follows AnswerRange: an end past the file is clamped to size-1, a mismatched
  // If-Range or two ranges give the whole file, and a start equal to size gives 416.
  const Case cases[] = {
      {"", "", 200, 0, size - 1},
      {"bytes=0-31", "", 206, 0, 31},
      {"bytes=100-", etag, 206, 100, size - 1},
      {"bytes=" + std::to_string(size - 50) + "-" + std::to_string(size + 1000), etag, 206, size - 50, size - 1},
      {"bytes=-10", "", 206, size - 10, size - 1},
      {"bytes=100-", "\"another version\"", 200, 0, size - 1},
      {"bytes=0-1,5-6", "", 200, 0, size - 1},
      {"bytes=" + std::to_string(size) + "-", "", 416, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range + " If-Range: " + c.if_range);
    std::string headers;
    // An empty range or if_range sends no header at all, so the first case is a plain GET.
    if (!c.range.empty()) headers += "Range: " + c.range + "\r\n";
    if (!c.if_range.empty()) headers += "If-Range: " + c.if_range + "\r\n";
    const Reply r = Http(port_, "GET", target, {}, headers);
    ASSERT_EQ(r.status, c.status) << r.headers;
    // With --ranges yes, every answer, the 416 included, advertises byte ranges and carries the
    // same ETag.
    EXPECT_EQ(HeaderOf(r, "Accept-Ranges"), "bytes");
    EXPECT_EQ(HeaderOf(r, "ETag"), etag);
    if (c.status == 416) {
      // A 416 names only the total size and has no body to compare.
      EXPECT_EQ(HeaderOf(r, "Content-Range"), "bytes */" + std::to_string(size));
      continue;
    }
    EXPECT_EQ(HeaderOf(r, "Content-Range"),
              c.status == 206 ? "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + total : "");
    EXPECT_EQ(r.body, package.substr(c.first, c.last - c.first + 1));
  }
}

// The launcher's order: the start and the header by ranges, then the body from byte 32. The body
// completes the package only with the start sent before it; the summary tells of both.
TEST_F(DemoServerWithRanges, BodyAfterRangedStartCountsAsTheWholeDownload) {
  const std::string target = "/package/brindle/corvela-demo.7z";
  const size_t size = ReadFile(dir_ / "corvela-demo.7z").size();
  // A body from byte 32 with nothing sent before it is answered with 206, but bytes 0 to 31 are
  // still missing from the coverage.
  ASSERT_EQ(Http(port_, "GET", target, {}, "Range: bytes=32-\r\n").status, 206);
  ASSERT_EQ(WaitForRecord("download", 1).size(), 1u);
  EXPECT_EQ(RecordOf("download")[0]["complete"], false) << "the first 32 bytes never went out";

  const Reply start = Http(port_, "GET", target, {}, "Range: bytes=0-31\r\n");
  ASSERT_EQ(start.status, 206);
  const std::string if_range = "If-Range: " + HeaderOf(start, "ETag") + "\r\n";
  // The last 40 bytes lie inside the body's span; they are recorded as a part and add nothing the
  // body does not already cover.
  const std::string tail = std::to_string(size - 40) + "-" + std::to_string(size - 1);
  ASSERT_EQ(Http(port_, "GET", target, {}, "Range: bytes=" + tail + "\r\n" + if_range).status, 206);
  // With bytes 0 to 31 now sent, this second body completes the package.
  ASSERT_EQ(Http(port_, "GET", target, {}, "Range: bytes=32-\r\n" + if_range).status, 206);

  auto downloads = WaitForRecord("download", 2);
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[1]["range"], "bytes=32-");
  EXPECT_EQ(downloads[1]["first"], 32);
  EXPECT_EQ(downloads[1]["bytes"], size - 32);
  EXPECT_EQ(downloads[1]["size"], size);
  EXPECT_EQ(downloads[1]["complete"], true);
  auto ranges = RecordOf("range");
  ASSERT_EQ(ranges.size(), 2u) << "the bounded parts are no downloads";
  EXPECT_EQ(ranges[0]["range"], "bytes=0-31");
  EXPECT_EQ(ranges[0]["bytes"], 32);
  EXPECT_EQ(ranges[1]["range"], "bytes=" + tail);
  EXPECT_EQ(ranges[1]["complete"], true);

  const fs::path summary = dir_ / "summary.txt";
  // The same binary, run with --summarize, writes the summary to what Spawn treats as its log and
  // must exit 0.
  ASSERT_EQ(WaitExit(Spawn({"--summarize", (dir_ / "record.jsonl").string()}, summary)), 0);
  const std::string text = ReadFile(summary);
  EXPECT_NE(text.find(std::to_string(size - 32) + " of " + std::to_string(size) + " bytes (from byte 32)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Requests for parts of the package (2):\n  bytes=0-31: 32 bytes"), std::string::npos) << text;
  // Both parts ended before the second body began, so both count; the first body is incomplete and
  // so is not the one measured against.
  EXPECT_NE(text.find("2 of them came before the body (from byte 32)"), std::string::npos) << text;
}

TEST_F(DemoServer, LoginHostAnswersTheLaunchersStartUrlWithItsTwoQuestionMarks) {
  const std::string target =
      "/oauth2/5670?redirectUri=http://127.0.0.1:" + std::to_string(port_) + "/user/kvWebLogin?qxtc=t%20k&qxqd=demo";
  Reply page = Http(login_port_, "GET", target);
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("demo.appLogin"), std::string::npos);
  EXPECT_EQ(Http(login_port_, "GET", "/demo/demo.js").status, 200);
  EXPECT_EQ(Http(port_, "GET", "/user/kvWebLogin?user=Ada").status, 200);

  auto requests = WaitForRecord("request", 2);
  ASSERT_GE(requests.size(), 2u);
  // The recorded target is the one the client sent, both question marks included, not the escaped
  // form passed on to the server.
  EXPECT_EQ(requests[0]["target"], target);
  EXPECT_EQ(requests[0]["host"], "login");
  EXPECT_EQ(requests[0]["status"], 200);
  // The next line comes from the game port, so the test expects the request for /demo/demo.js to
  // leave no request line.
  EXPECT_EQ(requests[1]["host"], "game");
}

TEST_F(DemoServer, ReportsAreRecordedInOrderWithTheirVerdict) {
  const std::string udid = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
  auto body = [&](const std::string& type, const std::string& sign) {
    return "type=" + type + "&device_model=d&os_ver=o&os_name=&mac_addr=&udid=" + udid +
           "&app_ver=1.0.0&network=wifi&platform_tag=flash_launch&sign=" + sign;
  };
  // The first sign is the digest the report-check tests hold for this udid; the second, 32 zeros,
  // is well formed but does not match.
  ASSERT_EQ(Http(port_, "POST", "/log/log", body("launch_start", "8cc11e7ef163c6aeef046231f782ce4e")).status, 200);
  ASSERT_EQ(Http(port_, "POST", "/log/log", body("close launch", std::string(32, '0'))).status, 200);

  auto events = WaitForRecord("event", 2);
  ASSERT_EQ(events.size(), 2u);
  // seq numbers follow arrival order: 1, then 2.
  EXPECT_EQ(events[0]["seq"], 1);
  EXPECT_EQ(events[0]["type"], "launch_start");
  EXPECT_EQ(events[0]["signature_valid"], true);
  EXPECT_EQ(events[1]["seq"], 2);
  EXPECT_EQ(events[1]["type"], "close launch");
  EXPECT_EQ(events[1]["signature_valid"], false);
  // The body is recorded verbatim, whatever the verdict.
  EXPECT_EQ(events[1]["body"], body("close launch", std::string(32, '0')));
}

TEST_F(DemoServer, LoginNameReachesThePageOnce) {
  // A name with non-ASCII characters must come back unchanged; the post itself is answered with
  // 204 and no body.
  ASSERT_EQ(Http(login_port_, "POST", "/demo/login", "Ada 玩家").status, 204);
  Reply next = Http(login_port_, "GET", "/demo/login/next");
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "Ada 玩家");
  // The name is handed out once; a second request finds nothing and gets 204.
  EXPECT_EQ(Http(login_port_, "GET", "/demo/login/next").status, 204);
}

TEST_F(DemoServer, PageLoadIsRecordedWithTheHostItCameThrough) {
  EXPECT_EQ(Http(login_port_, "POST", "/demo/loaded", "http://x/oauth2/5670").status, 204);
  // The same path is used on both ports, and the lines are told apart only by their host field.
  EXPECT_EQ(Http(port_, "POST", "/demo/loaded", "http://x/user/kvWebLogin").status, 204);
  auto loads = WaitForRecord("page_load", 2);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0]["host"], "login");
  EXPECT_EQ(loads[0]["page"], "http://x/oauth2/5670");
  EXPECT_EQ(loads[1]["host"], "game");
}

class DemoServerPackage404 : public DemoServer {
  // --package-fault 404 makes only the package answer 404.
  std::vector<std::string> ExtraArgs() const override { return {"--package-fault", "404"}; }
};

TEST_F(DemoServerPackage404, AnswersThePackageWithAnErrorPage) {
  Reply pkg = Http(port_, "GET", "/package/brindle/corvela-demo.7z");
  EXPECT_EQ(pkg.status, 404);
  EXPECT_NE(pkg.body.find("Not Found"), std::string::npos);
  // The configuration is still served.
  EXPECT_EQ(Http(port_, "GET", "/package/brindle/PCDownloadCfg.json").status, 200);
}

class DemoServerPackageRefused : public DemoServer {
  std::vector<std::string> ExtraArgs() const override { return {"--package-fault", "refused"}; }
};

TEST_F(DemoServerPackageRefused, PointsThePackageUrlAtAPortThatRefuses) {
  json doc = json::parse(Http(port_, "GET", "/package/brindle/PCDownloadCfg.json").body);
  const std::string url = doc["gamePath"];
  const std::string prefix = "http://127.0.0.1:";
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  // stoi stops at the '/' after the port number.
  int refusing = std::stoi(url.substr(prefix.size()));
  EXPECT_NE(refusing, port_);
  EXPECT_NE(url.find("/package/brindle/corvela-demo.7z"), std::string::npos) << url;

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(refusing));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Nothing listens on that port, so connect fails with ECONNREFUSED.
  EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  close(fd);
}

TEST(DemoServerStart, RefusesWhatItCannotServe) {
  fs::path dir = fs::temp_directory_path() / ("demo-server-start-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const std::string record = (dir / "record.jsonl").string();
  // Exit code 2 marks bad arguments and 1 a game source that does not exist; each case's message
  // must appear in the log.
  const Case cases[] = {
      {{"--game-dir", "g"}, 2, "--record is required"},
      {{"--game-dir", "g", "--record", record, "--rate", "-5"}, 2, "non-negative number"},
      {{"--game-dir", "g", "--record", record, "--package-name", "a/b.7z"}, 2, "plain file name"},
      {{"--game-dir", "g", "--record", record, "--package-fault", "500"}, 2, "404 or refused"},
      {{"--game-dir", "g", "--record", record, "--ranges", "maybe"}, 2, "yes or no"},
      {{"--game-dir", "g", "--record", record, "--game-source", (dir / "none").string()}, 1, "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Spawn truncates out.log on each run, so each case reads only its own output.
    pid_t pid = Spawn(c.args, dir / "out.log");
    EXPECT_EQ(WaitExit(pid), c.code);
    EXPECT_NE(ReadFile(dir / "out.log").find(c.message), std::string::npos) << ReadFile(dir / "out.log");
  }
  fs::remove_all(dir);
}

}  // namespace
