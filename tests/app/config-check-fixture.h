#pragma once
// The configuration check runs in a child process each time, as at start-up: with the real logger
// writing into the test's folder and a fresh DownloadEngine. A failed check must end that process
// with exit code 1 and leave the line that says why on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/krn-launch.h"
#include "install/download-engine.h"
#include "support/loopback-server.h"
#include "support/main-log.h"
#include "support/sandbox.h"

namespace testing_config {

namespace fs = std::filesystem;
using testing_http::LoopbackServer;

constexpr char kConfigPath[] = "/package/brindle/PCDownloadCfg.json";

struct Expected {
  std::string gameDir;
  std::string packageUrl;
  std::string packageFile;
  std::optional<std::uint64_t> packageSize;
  std::string packageSha256;
};

struct ChildSetup {
  long stallSeconds = 60;
  long configTimeoutSeconds = 30;
  bool withoutHandle = false;
  std::string keys;  // the public keys the check takes as built in; none by default
};

// Ends with exit code 0 when the check returned and filled the members as expected, 3 when it
// returned with other values; a failing check ends the process itself.
[[noreturn]] inline void RunCheck(const fs::path& logs, const Expected& expected, const ChildSetup& setup = {}) {
  testing_log::StartMainLog(logs);
  install::DownloadEngine& engine = install::DownloadEngine::GetInstance();
  engine.m_stallSeconds = setup.stallSeconds;
  engine.m_configTimeoutSeconds = setup.configTimeoutSeconds;
  if (setup.withoutHandle) engine.m_curl = nullptr;
  app::CKRNLaunchApp app;
  app.CheckDownloadConfig(setup.keys);
  const bool filled = app.m_strGameDir == expected.gameDir && app.m_strPackageUrl == expected.packageUrl &&
                      app.m_strPackageFile == expected.packageFile && app.m_nPackageSize == expected.packageSize &&
                      app.m_strPackageSha256 == expected.packageSha256;
  cvlog::ExitProcessFlushed(filled ? 0 : 3);
}

// Each check runs in a child that starts the test program afresh rather than a forked copy: a fork
// copies the server threads' allocator locks in whatever state they are, and under the address
// sanitizer (whose allocator has no fork handlers) the child can hang on one. The child keeps its
// sandbox inside the parent's and writes its logs where the parent reads them.
constexpr char kParentRoot[] = "CVL_TEST_PARENT_ROOT";

inline fs::path SandboxParent() {
  const char* parent = std::getenv(kParentRoot);
  return parent ? fs::path(parent) : fs::temp_directory_path();
}

class CheckDownloadConfig : public ::testing::Test {
 protected:
  CheckDownloadConfig() : sandbox_(SandboxParent()) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  void SetUp() override {
    if (!std::getenv(kParentRoot)) sandbox_.Set(kParentRoot, sandbox_.root().string());
    logRoot_ = std::getenv(kParentRoot);
    // Every child keeps what it accepts in the parent's registry, where the next child reads it.
    sandbox_.Set("CVL_REGISTRY_DIR", testing_support::Utf8Path(logRoot_ / "registry"));
    server_.server().Get(std::string(kConfigPath) + ".sig", [this](const httplib::Request&, httplib::Response& res) {
      res.status = signatureStatus_;
      if (signatureStatus_ == 200) res.set_content(signature_, "application/octet-stream");
    });
    server_.server().Get(kConfigPath, [this](const httplib::Request&, httplib::Response& res) {
      res.status = status_;
      res.set_content(body_, status_ == 200 ? "application/json" : "text/html");
    });
    PointAt(server_.Url(kConfigPath));
  }

  void PointAt(const std::string& url) { sandbox_.Set("CVL_STRING_155", url); }
  fs::path Logs(int run) const { return logRoot_ / ("logs" + std::to_string(run)); }

  testing_sandbox::Sandbox sandbox_;
  fs::path logRoot_;
  LoopbackServer server_;
  int status_ = 200;
  std::string body_;
  int signatureStatus_ = 404;
  std::string signature_;
};

inline std::vector<std::string> SuccessLog(const Expected& e) {
  return {"cfg check start",
          "check path:" + e.gameDir,
          "check gamePath:" + e.packageUrl,
          "check packageName:" + e.packageFile,
          "cfg not verified: no key is built in",
          "cfg check end"};
}

}  // namespace testing_config
