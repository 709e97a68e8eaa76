// Every request of the launcher through the proxy the system's setting names: a real forward
// proxy on 127.0.0.1 between the launcher and the loopback server, which counts what passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "install/download-engine.h"
#include "install/install-worker.h"
#include "install/retry-policy.h"
#include "install/worker-fixture.h"
#include "support/child-process.h"
#include "support/files.h"
#include "support/forward-proxy.h"
#include "support/loopback-server.h"
#include "support/system-proxy.h"
#include "support/wait.h"
#include "telemetry/report-queue.h"

namespace {

namespace fs = std::filesystem;
using install::DownloadEngine;
using testing_http::ForwardProxy;
using testing_http::LoopbackServer;
using testing_support::ScopedSystemProxy;
using worker_test::Recorder;

constexpr char kConfiguration[] = R"({"version": 1})";

class SystemProxy : public worker_test::WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    const std::string package = testing_support::ReadFile(worker_test::kPackages / "small-game.7z");
    ASSERT_FALSE(package.empty());
    server().Serve(package);
    // A second server, as the configuration's own would be; /elsewhere.json sends the client on
    // to it under another name, one that a bypass list can name apart.
    configServer_.server().Get("/config.json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(kConfiguration, "application/json");
    });
    configServer_.server().Get("/elsewhere.json", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("http://localhost:" + std::to_string(configServer_.port()) + "/config.json");
    });
  }

  // The configuration fetched on the shared handle, as start-up fetches it.
  static install::TransferResult FetchConfiguration(const std::string& url) {
    std::ostringstream body;
    install::TransferResult result = DownloadEngine::GetInstance().FetchConfiguration(url, body);
    if (result.ok()) {
      EXPECT_EQ(body.str(), std::string(kConfiguration) + "\n");
    }
    return result;
  }

  // The whole install of the small game, and its reports.
  void Install(install::InstallMode mode = install::InstallMode::kOverlap) {
    Recorder recorder;
    install::InstallThreadProc(Package(server().Url("/pkg.7z")), recorder.Controls(), mode);
    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    boxes_ = recorder.boxes;
  }

  LoopbackServer configServer_;
  std::vector<std::string> boxes_;
};

TEST_F(SystemProxy, TheConfigurationThePackageItsRangesAndTheReportsGoThroughIt) {
  ForwardProxy proxy;
  const ScopedSystemProxy setting("player:secret@" + proxy.Address());

  EXPECT_TRUE(FetchConfiguration(configServer_.Url("/config.json")).ok());
  ASSERT_NO_FATAL_FAILURE(Install());

  EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
  EXPECT_EQ(testing_support::ReadFile(GameClient()), "#!/bin/sh\n");
  EXPECT_EQ(server().Events(),
            (std::vector<std::string>{"download_start", "download_end", "decode_start", "decode_end"}));
  const std::vector<ForwardProxy::Passed> passed = proxy.PassedThrough();
  const auto count = [&](const std::string& method, const std::string& url) {
    return std::count_if(passed.begin(), passed.end(),
                         [&](const ForwardProxy::Passed& p) { return p.method == method && p.url == url; });
  };
  EXPECT_EQ(count("GET", configServer_.Url("/config.json")), 1);
  // The package in order, and the parts the unpack needs first by requests of their own.
  EXPECT_GE(count("GET", server().Url("/pkg.7z")), 2);
  EXPECT_EQ(count("POST", server().Url("/log/log")), 4);
  EXPECT_EQ(count("GET", configServer_.Url("/config.json")) + count("GET", server().Url("/pkg.7z")) +
                count("POST", server().Url("/log/log")),
            static_cast<long>(passed.size()))
      << testing::PrintToString(proxy.Requests());
  for (const ForwardProxy::Passed& p : passed) {
    EXPECT_EQ(p.authorization, "Basic cGxheWVyOnNlY3JldA==") << p.url << ": the setting's credentials";
  }
}

TEST_F(SystemProxy, TheBypassListSendsItsHostDirect) {
  ForwardProxy proxy;
  const ScopedSystemProxy setting(proxy.Address(), "127.0.0.1");

  EXPECT_TRUE(FetchConfiguration(configServer_.Url("/config.json")).ok());
  ASSERT_NO_FATAL_FAILURE(Install());

  EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
  EXPECT_EQ(testing_support::ReadFile(GameClient()), "#!/bin/sh\n");
  EXPECT_EQ(server().Events().size(), 4u);
  EXPECT_EQ(proxy.Requests(), std::vector<std::string>{});
}

// The proxy chosen for the URL asked for carries its redirects too, even to a host that the
// bypass list names.
TEST_F(SystemProxy, ARedirectToAnotherHostStaysOnTheProxyOfTheUrlAskedFor) {
  ForwardProxy proxy;
  const ScopedSystemProxy setting(proxy.Address(), "localhost");

  EXPECT_TRUE(FetchConfiguration(configServer_.Url("/elsewhere.json")).ok());

  const std::string port = std::to_string(configServer_.port());
  EXPECT_EQ(proxy.Requests(), (std::vector<std::string>{"GET " + configServer_.Url("/elsewhere.json"),
                                                        "GET http://localhost:" + port + "/config.json"}));
}

// Tried again and told as a refused connection is, naming the proxy but never its credentials.
TEST_F(SystemProxy, ARefusingProxyFailsTheInstallAsARefusedConnectionDoes) {
  const std::string address = "127.0.0.1:" + std::to_string(testing_http::UnusedPort());
  const ScopedSystemProxy setting("player:secret@" + address);

  const install::TransferResult fetched = FetchConfiguration(configServer_.Url("/config.json"));
  EXPECT_EQ(install::DescribeFetch(fetched), "Couldn't connect to server (proxy http://" + address + ")");
  ASSERT_NO_FATAL_FAILURE(Install(install::InstallMode::kSequential));

  EXPECT_EQ(boxes_, std::vector<std::string>{"下载出错请重新打开|提示"});
  EXPECT_FALSE(fs::exists(GameClient()));
  EXPECT_EQ(server().PackageRequests(), 0);
  EXPECT_EQ(server().Events(), std::vector<std::string>{}) << "the reports took the same proxy";
  const std::string logged = "download err:Couldn't connect to server (proxy http://" + address + ")";
  const std::vector<std::string> log = LogLinesUntil(logged);
  EXPECT_NE(std::find(log.begin(), log.end(), logged), log.end()) << testing::PrintToString(log);
  const std::string tried = "download try " + std::to_string(1 + install::kDownloadRetries) +
                            ":Couldn't connect to server (proxy http://" + address + ")";
  EXPECT_NE(std::find(log.begin(), log.end(), tried), log.end()) << "every try of the download";
  for (const std::string& line : log) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

#if defined(_WIN32)
// A configuration script in the Internet Options, which WinHTTP fetches and runs.
TEST_F(SystemProxy, TheInternetOptionsScriptChoosesTheProxy) {
  ForwardProxy proxy;
  LoopbackServer scriptServer;
  scriptServer.server().Get("/proxy.pac", [&proxy](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "function FindProxyForURL(url, host) {\n"
        "  return url.indexOf('/direct') >= 0 ? 'DIRECT' : 'PROXY " +
            proxy.Address() +
            "; DIRECT';\n"
            "}\n",
        "application/x-ns-proxy-autoconfig");
  });
  configServer_.server().Get("/direct/config.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kConfiguration, "application/json");
  });
  const ScopedSystemProxy setting(ScopedSystemProxy::Script{scriptServer.Url("/proxy.pac")});

  EXPECT_TRUE(FetchConfiguration(configServer_.Url("/config.json")).ok());
  EXPECT_TRUE(FetchConfiguration(configServer_.Url("/direct/config.json")).ok());

  EXPECT_EQ(proxy.Requests(), std::vector<std::string>{"GET " + configServer_.Url("/config.json")});
}
#else
// The desktop's own setting, which GNOME keeps in GSettings, read in a process that starts
// with it as a session's programs do; here from GSettings' key file, and with no proxy variable.
TEST_F(SystemProxy, TheDesktopsSettingChoosesTheProxy) {
  ForwardProxy proxy;
  testing_support::TempDir config;
  testing_support::WriteFile(
      config.path() / "glib-2.0/settings/keyfile",
      "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n[system/proxy/http]\nhost='127.0.0.1'\nport=" +
          proxy.Address().substr(proxy.Address().find(':') + 1) + "\n");
  std::vector<std::string> env;
  for (const std::string& entry : testing_support::CurrentEnvironment()) {
    if (entry.find("_proxy=") == std::string::npos && entry.find("_PROXY=") == std::string::npos) env.push_back(entry);
  }
  env.insert(env.end(),
             {"XDG_CURRENT_DESKTOP=GNOME", "GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + config.path().string()});
  const fs::path output = root_ / "child.log";

  const pid_t child = testing_support::Spawn(
      {fs::absolute(CVL_TEST_DOWNLOAD_CHILD).string(), server().Url("/pkg.7z"), (root_ / "game.7z").string()}, env,
      root_, output);
  ASSERT_GT(child, 0);
  const std::optional<int> code = testing_support::WaitForExit(child, testing_support::kEventLimit);
  if (!code) testing_support::KillChild(child);

  EXPECT_EQ(code, 0) << testing_support::ReadFile(output);
  EXPECT_EQ(testing_support::ReadFile(root_ / "game.7z"), server().Package());
  EXPECT_EQ(proxy.Requests(), std::vector<std::string>{"GET " + server().Url("/pkg.7z")});
}
#endif

}  // namespace
