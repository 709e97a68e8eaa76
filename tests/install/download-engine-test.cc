#include "install/download-engine.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "install/retry-policy.h"
#include "support/files.h"
#include "support/loopback-server.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using install::DownloadEngine;
using testing_http::LoopbackServer;
using testing_support::ReadFile;

// Bytes that show any reordering or loss: every position holds a different pattern.
std::string Payload(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

class PackageDownload : public ::testing::Test {
 protected:
  // Failures are tried again here as anywhere, but without the player's waits.
  void SetUp() override { engine_.m_retryBaseDelay = std::chrono::milliseconds(1); }
  void TearDown() override { engine_.m_retryBaseDelay = std::chrono::milliseconds(1000); }

  DownloadEngine& engine_ = DownloadEngine::GetInstance();
  testing_sandbox::Sandbox sandbox_;
  LoopbackServer server_;
  const std::string file_ = (sandbox_.work() / "game.7z").string();
};

TEST_F(PackageDownload, StreamsTheBodyIntoTheFileAndCountsThousands) {
  const std::string payload = Payload(100'000);
  server_.server().Get("/game.7z", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/x-7z-compressed");
  });
  fs::create_directories(sandbox_.work());
  testing_support::WriteFile(file_, "an older and longer package that must be replaced entirely" + Payload(200'000));

  EXPECT_EQ(engine_.DownloadPackage(server_.Url("/game.7z"), file_).code, CURLE_OK);
  EXPECT_TRUE(ReadFile(file_) == payload);
  EXPECT_EQ(DownloadEngine::m_ulnow, 100);
  EXPECT_EQ(DownloadEngine::m_ultotal, 100);
}

TEST_F(PackageDownload, CountersTruncateTowardZero) {
  const struct {
    std::size_t size;
    int thousands;
  } kCases[] = {{999, 0}, {1999, 1}, {2000, 2}};
  for (const auto& c : kCases) {
    const std::string path = "/p" + std::to_string(c.size);
    server_.server().Get(path, [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(Payload(c.size), "application/octet-stream");
    });
    EXPECT_EQ(engine_.DownloadPackage(server_.Url(path), file_).code, CURLE_OK);
    EXPECT_EQ(fs::file_size(file_), c.size);
    EXPECT_EQ(DownloadEngine::m_ulnow, c.thousands) << c.size << " bytes";
    EXPECT_EQ(DownloadEngine::m_ultotal, c.thousands) << c.size << " bytes";
  }
}

// Only a final 200 answer is the document; redirects are followed within the web, and no other
// answer's body reaches the caller: not a redirect's, not an unasked-for part, not an error page.
TEST_F(PackageDownload, OnlyTheBodyOfAFinal200IsTaken) {
  const std::string payload = Payload(30'000);
  const std::string other = "7z\xBC\xAF" + Payload(5'000);  // an archive, but not the package
  auto& http = server_.server();
  http.Get("/pkg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/x-7z-compressed");
  });
  // A chain of an absolute and then a relative Location, each redirect with a body of its own.
  http.Get("/cdn/first", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", server_.Url("/cdn/second"));
    res.set_content(other, "application/x-7z-compressed");
  });
  http.Get("/cdn/second", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", "../pkg");
    res.set_content(other, "application/x-7z-compressed");
  });
  const auto redirectWithBody = [&](const char* location) {
    return [&, location](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      if (*location != '\0') res.set_header("Location", location);
      res.set_content(other, "application/x-7z-compressed");
    };
  };
  http.Get("/nowhere", redirectWithBody(""));
  http.Get("/to-a-file", redirectWithBody("file:///etc/hostname"));
  http.Get("/to-ftp", redirectWithBody("ftp://127.0.0.1/pkg"));
  int loopRequests = 0;
  http.Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    ++loopRequests;
    res.set_redirect("/loop");
  });
  http.Get("/partial", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 206;
    res.set_header("Content-Range",
                   "bytes 0-" + std::to_string(other.size() - 1) + "/" + std::to_string(other.size() * 2));
    res.set_content(other, "application/x-7z-compressed");
  });
  http.Get("/no-content", [&](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  http.Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html><body>404 no such package</body></html>", "text/html");
  });

#if defined(_WIN32)
  // There libcurl takes a file URL without a drive for no URL at all.
  constexpr CURLcode kFileUrlRefused = CURLE_URL_MALFORMAT;
#else
  constexpr CURLcode kFileUrlRefused = CURLE_UNSUPPORTED_PROTOCOL;
#endif
  const struct {
    const char* path;
    install::TransferResult expected;
  } kCases[] = {
      {"/cdn/first", {CURLE_OK, 200}},
      {"/nowhere", {CURLE_HTTP_RETURNED_ERROR, 302}},
      {"/to-a-file", {kFileUrlRefused, 302}},
      {"/to-ftp", {CURLE_UNSUPPORTED_PROTOCOL, 302}},
      {"/loop", {CURLE_TOO_MANY_REDIRECTS, 302}},
      {"/partial", {CURLE_HTTP_RETURNED_ERROR, 206}},
      {"/no-content", {CURLE_HTTP_RETURNED_ERROR, 204}},
      {"/missing", {CURLE_HTTP_RETURNED_ERROR, 404}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const install::TransferResult downloaded = engine_.DownloadPackage(server_.Url(c.path), file_);
    EXPECT_EQ(downloaded.code, c.expected.code);
    EXPECT_EQ(downloaded.status, c.expected.status);
    EXPECT_TRUE(ReadFile(file_) == (c.expected.code == CURLE_OK ? payload : "")) << "no other body is the package";
    std::stringstream body;
    const install::TransferResult fetched = engine_.FetchConfiguration(server_.Url(c.path), body);
    EXPECT_EQ(fetched.code, c.expected.code);
    EXPECT_EQ(fetched.status, c.expected.status);
    // The fetch puts a line end after each block it received.
    std::string fetchedBody = body.str();
    std::erase(fetchedBody, '\n');
    std::string expectedBody = c.expected.code == CURLE_OK ? payload : "";
    std::erase(expectedBody, '\n');
    EXPECT_TRUE(fetchedBody == expectedBody) << "no other body is the configuration";
  }
  EXPECT_EQ(loopRequests, 2 * (DownloadEngine::kMaxRedirects + 1)) << "a loop ends after the hops allowed";
}

TEST_F(PackageDownload, NoAnnouncedLengthKeepsTheTotalAtZero) {
  const std::string payload = Payload(50'000);
  server_.server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
      if (offset < payload.size()) {
        sink.write(payload.data() + offset, std::min<std::size_t>(10'000, payload.size() - offset));
      } else {
        sink.done();
      }
      return true;
    });
  });
  EXPECT_EQ(engine_.DownloadPackage(server_.Url("/chunked"), file_).code, CURLE_OK);
  EXPECT_TRUE(ReadFile(file_) == payload);
  EXPECT_EQ(DownloadEngine::m_ultotal, 0);
  EXPECT_EQ(DownloadEngine::m_ulnow, 50);
}

#if !defined(_WIN32)
// A disk that fills, for this process's files while the object lives: a write that would make a
// file longer than `bytes` comes back short, and the next one fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previousSignal_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousSignal_;
};
#endif

TEST_F(PackageDownload, AShortWriteStopsTheTransferWithWriteError) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no limit on a file's size, and Wine no disk that fills";
#else
  server_.server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(Payload(1 << 20), "application/octet-stream");
  });
  // The first buffered block that reaches the disk comes back short.
  CURLcode code;
  {
    const FileSizeLimit full(64 * 1024);
    code = engine_.DownloadPackage(server_.Url("/big"), file_).code;
  }
  EXPECT_EQ(code, CURLE_WRITE_ERROR);
#endif
}

TEST_F(PackageDownload, ALastBlockLostOnCloseIsNoSuccess) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no limit on a file's size, and Wine no disk that fills";
#else
  server_.server().Get("/small", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("tiny", "application/octet-stream");
  });
  // Four bytes stay in the stream's buffer until the file is closed, and only then fail.
  CURLcode code;
  {
    const FileSizeLimit full(2);
    code = engine_.DownloadPackage(server_.Url("/small"), file_).code;
  }
  EXPECT_EQ(code, CURLE_WRITE_ERROR);
#endif
}

#if !defined(_WIN32)
// A device at the package's place is never opened, nor removed: it is not the launcher's. Nothing
// is asked of the server. Making one needs root; the null device takes whatever is written.
TEST_F(PackageDownload, ADeviceAtThePackagesPlaceIsRefusedAndKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device needs root";
  int requests = 0;
  server_.server().Get("/p", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("package bytes", "application/octet-stream");
  });
  ASSERT_EQ(::mknod(file_.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
  EXPECT_EQ(engine_.DownloadPackage(server_.Url("/p"), file_).code, CURLE_WRITE_ERROR);
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(fs::symlink_status(file_).type(), fs::file_type::character);
  fs::remove(file_);
}
#endif

TEST_F(PackageDownload, AFileThatCannotBeCreatedFailsBeforeAnyRequest) {
  int requests = 0;
  server_.server().Get("/p", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("x", "text/plain");
  });
  EXPECT_EQ(engine_.DownloadPackage(server_.Url("/p"), (sandbox_.work() / "no-such-dir" / "p.7z").string()).code,
            CURLE_WRITE_ERROR);
  EXPECT_EQ(requests, 0);
}

TEST_F(PackageDownload, NoSharedHandleGivesFailedInitAndNoFile) {
  CURL* const handle = engine_.m_curl;
  engine_.m_curl = nullptr;
  const CURLcode code = engine_.DownloadPackage(server_.Url("/p"), file_).code;
  std::ostringstream body;
  const CURLcode fetchCode = engine_.FetchConfiguration(server_.Url("/p"), body).code;
  engine_.m_curl = handle;
  EXPECT_EQ(code, CURLE_FAILED_INIT);
  EXPECT_EQ(fetchCode, CURLE_FAILED_INIT);
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PackageDownload, AServerThatStopsSendingIsGivenUp) {
  std::atomic<int> requests{0};
  server_.server().Get("/stall", [&](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    const bool sendSome = req.has_param("some");
    res.set_content_provider(1'000'000, "application/octet-stream",
                             [&, sendSome](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (sendSome && offset == 0) sink.write("7z\xBC\xAF", 4);
                               server_.WaitForRelease();
                               return false;
                             });
  });
  engine_.m_stallSeconds = 1;
  const CURLcode afterHeaders = engine_.DownloadPackage(server_.Url("/stall"), file_).code;
  const CURLcode afterSomeBytes = engine_.DownloadPackage(server_.Url("/stall?some=1"), file_).code;
  engine_.m_stallSeconds = 60;
  EXPECT_EQ(afterHeaders, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(afterSomeBytes, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(fs::file_size(file_), 4u) << "what arrived stays on disk";
  EXPECT_EQ(requests, 2 * (1 + install::kDownloadRetries)) << "a stall is worth another try";
}

// The configuration fetch and then the package download run on the same handle: the download
// must replace the fetch's write target and drop its limits of size and time, and the fetch
// leaves a line end after every block.
TEST_F(PackageDownload, TheSharedHandleServesTheFetchAndThenTheDownload) {
  server_.server().Get("/cfg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"path":"g"})", "application/json");
  });
  // Larger than a configuration may be, and longer in coming than the fetch may take. Shared
  // with the server's thread, which may still be inside its last send when the client has all
  // the bytes and this test ends.
  const auto payload = std::make_shared<const std::string>(Payload(2 * DownloadEngine::kConfigurationBodyLimit));
  server_.server().Get("/pkg", [payload](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(payload->size(), "application/octet-stream",
                             [payload](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(500));
                               const std::size_t quarter = payload->size() / 4;
                               return sink.write(payload->data() + offset, std::min(quarter, payload->size() - offset));
                             });
  });
  engine_.m_configTimeoutSeconds = 1;
  std::stringstream body;
  const CURLcode fetched = engine_.FetchConfiguration(server_.Url("/cfg"), body).code;
  const CURLcode downloaded = engine_.DownloadPackage(server_.Url("/pkg"), file_).code;
  engine_.m_configTimeoutSeconds = 30;
  EXPECT_EQ(fetched, CURLE_OK);
  EXPECT_EQ(downloaded, CURLE_OK);
  EXPECT_EQ(body.str(), "{\"path\":\"g\"}\n");
  EXPECT_TRUE(ReadFile(file_) == *payload);
}

// Neither transfer may read a local file, whatever URL the configuration gives.
TEST_F(PackageDownload, OnlyTheWebsProtocolsAreSpoken) {
  const std::string secret = (sandbox_.root() / "secret").string();
  testing_support::WriteFile(secret, "not for the network");
  const std::string url = "file://" + secret;
  std::stringstream body;
  EXPECT_EQ(engine_.FetchConfiguration(url, body).code, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(engine_.DownloadPackage(url, file_).code, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(body.str(), "");
  EXPECT_EQ(ReadFile(file_), "");
}

// A link planted at the package's place must not make the download write through it.
TEST_F(PackageDownload, ALinkAtThePackageFileIsNotFollowed) {
  int requests = 0;
  server_.server().Get("/p", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content("package bytes", "application/octet-stream");
  });
  const fs::path target = sandbox_.root() / "uninst";
  testing_support::WriteFile(target.string(), "the uninstaller");
  fs::create_directories(sandbox_.work());
  std::error_code linkError;
  fs::create_symlink(target, file_, linkError);
#if defined(_WIN32)
  if (linkError) GTEST_SKIP() << "no symbolic link here (Wine makes none, Windows only with a privilege)";
#endif
  ASSERT_FALSE(linkError) << linkError.message();
  EXPECT_EQ(engine_.DownloadPackage(server_.Url("/p"), file_).code, CURLE_WRITE_ERROR);
  EXPECT_EQ(ReadFile(target.string()), "the uninstaller");
  EXPECT_EQ(requests, 0);
}

// The game client and every other program the launcher starts must not inherit a connection of
// the shared handle: look at the client's socket from the server's side while it is open.
TEST_F(PackageDownload, TheSharedHandlesSocketsAreNotInherited) {
  std::vector<bool> inherited;
  server_.server().Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
    const std::vector<bool> found = testing_http::SocketsOnPortInherited(req.remote_port);
    inherited.insert(inherited.end(), found.begin(), found.end());
    res.set_content("{}", "application/json");
  });
  std::stringstream body;
  EXPECT_EQ(engine_.FetchConfiguration(server_.Url("/p"), body).code, CURLE_OK);
  EXPECT_EQ(engine_.DownloadPackage(server_.Url("/p"), file_).code, CURLE_OK);
  EXPECT_EQ(inherited, (std::vector<bool>{false, false}));
}

TEST(WriteStream, PutsALineEndAfterEveryBlock) {
  std::stringstream stream;
  char data[] = "{}\"a";
  EXPECT_EQ(DownloadEngine::OnWriteStream(data, 1, 2, &stream), 2u);
  EXPECT_EQ(DownloadEngine::OnWriteStream(data + 2, 2, 1, &stream), 2u);
  EXPECT_EQ(DownloadEngine::OnWriteStream(data, 1, 2, &stream), 2u);
  EXPECT_EQ(stream.str(), "{}\n\"a\n{}\n");
}

}  // namespace
