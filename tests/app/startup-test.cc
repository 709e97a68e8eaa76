// The start-up steps run in a child of their own, as the launcher runs them, in a sandbox whose
// registry the test then reads.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/browser-emulation.h"
#include "platform/file-names.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/child-process.h"
#include "support/files.h"
#include "support/launcher-sandbox.h"
#include "support/loopback-server.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;
using platform::RegistryRoot;

constexpr char kConfigPath[] = "/package/brindle/PCDownloadCfg.json";

void ServeConfiguration(testing_http::LoopbackServer& server) {
  server.server().Get(kConfigPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"path":"/opt/cvl","gamePath":"http://127.0.0.1:1/game.7z","packageName":"game.7z"})",
                    "application/json");
  });
}

struct StartUpRun {
  std::optional<int> exitCode;  // none when it had not ended after a minute
  std::string output;
};

// The start-up steps (a program built beside this one) in `sandbox`.
StartUpRun RunStartUpSteps(testing_sandbox::LauncherSandbox& sandbox) {
  const std::u8string program =
      (fs::path(platform::ExecutablePath()).parent_path() / CVL_STARTUP_STEPS_PROGRAM).u8string();
  const auto output = sandbox.root() / "output";
  const pid_t child = testing_support::Spawn({std::string(program.begin(), program.end())},
                                             testing_support::CurrentEnvironment(), sandbox.work(), output);
  if (child <= 0) return {std::nullopt, "the start-up steps did not start"};
  const std::optional<int> code = testing_support::WaitForExit(child, testing_support::kEventLimit);
  if (!code) testing_support::KillChild(child);
  return {code, testing_support::ReadFile(output)};
}

TEST(StartUp, WritesTheBrowserEmulationValueBeforeTheConfigurationCheck) {
  testing_http::LoopbackServer server;
  ServeConfiguration(server);
  const struct {
    const char* what;
    std::string configUrl;
    bool stale;  // the value is there already, as another type
    int exitCode;
  } kCases[] = {
      {"a start that reaches the dialog", server.Url(kConfigPath), false, 0},
      // The check ends the process: the value was written before it.
      {"a start whose configuration is refused",
       "http://127.0.0.1:" + std::to_string(testing_http::UnusedPort()) + kConfigPath, true, 1},
  };
  for (const auto& c : kCases) {
    testing_sandbox::LauncherSandbox sandbox;
    sandbox.Set("CVL_STRING_155", c.configUrl);
    // Deployment adds the menu entry and the icon there.
    sandbox.Set("XDG_DATA_HOME", (sandbox.home() / ".local/share").string());
    if (c.stale) {
      auto key = RegistryKey::Create(RegistryRoot::kLocalMachine, app::kBrowserEmulationKey);
      ASSERT_TRUE(key && key->SetString(app::kBrowserEmulationValueName, "stale"));
    }
    const StartUpRun run = RunStartUpSteps(sandbox);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
    // Deployment comes after the check: only a start that passed it leaves the desktop shortcut.
    EXPECT_EQ(fs::exists(sandbox.desktop() / platform::kShortcutFileName), c.exitCode == 0) << c.what;

    auto key = RegistryKey::Open(RegistryRoot::kLocalMachine, app::kBrowserEmulationKey);
    ASSERT_TRUE(key) << c.what;
    EXPECT_EQ(key->GetDword(app::kBrowserEmulationValueName), app::kBrowserEmulationMode) << c.what;
  }
}

TEST(StartUp, GoesOnAtOnceOverARegistryFileFarLargerThanTheLaunchersOwn) {
#if defined(_WIN32)
  GTEST_SKIP() << "the registry is the system's own there";
#else
  testing_http::LoopbackServer server;
  ServeConfiguration(server);
  testing_sandbox::LauncherSandbox sandbox;
  sandbox.Set("CVL_STRING_155", server.Url(kConfigPath));
  sandbox.Set("XDG_DATA_HOME", (sandbox.home() / ".local/share").string());
  // 50 MiB of well-formed keys.
  std::string text;
  for (int n = 0; text.size() < (50u << 20); ++n) {
    text += "[SOFTWARE\\Vendor\\Key" + std::to_string(n) + "]\n\"value\"=dword:00000001\n";
  }
  const fs::path file = sandbox.registry() / "HKEY_LOCAL_MACHINE.reg";
  fs::create_directories(sandbox.registry());
  testing_support::WriteFile(file, text);

  // Reading such a file key by key kept the start on a full core for minutes.
  const StartUpRun run = RunStartUpSteps(sandbox);
  const std::string& said = run.output;
  EXPECT_EQ(run.exitCode, 0) << said;
  EXPECT_NE(said.find(file.string() + " holds " + std::to_string(text.size()) + " bytes"), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(sandbox.desktop() / platform::kShortcutFileName));
  EXPECT_TRUE(testing_support::ReadFile(file) == text) << "the file was changed";
#endif
}

}  // namespace
