#pragma once
// What the deployment tests share: the build's own copies of the deployed files, the "Main" log
// they read back, and a fixture that deploys into a sandbox.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/deploy-files.h"
#include "app/krn-launch.h"
#include "platform/file-names.h"
#include "support/files.h"
#include "support/launcher-sandbox.h"
#include "support/temp-dir.h"
#include "support/wait.h"
#include "util/cvlog/main-logger.h"

namespace testing_deploy {

namespace fs = std::filesystem;

// The build's files, by the build machine's paths, made absolute while the current folder is
// still the build's: under Wine a path from the root takes the drive of the current folder, Z:
// (the Unix root) there but C: in a sandbox.
inline const fs::path kPluginFile = fs::absolute(CVL_SEVENZIP_PLUGIN);
inline const fs::path kUninstallerFile = fs::absolute(CVL_UNINST_PROGRAM);
inline const fs::path kArtFolder = fs::absolute(CVL_RESOURCE_ART_DIR);

using testing_support::Utf8Path;

inline unsigned Permissions(const fs::path& path) {
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

// The "Main" logger writes into a folder of its own for the whole test program, so that the
// tests can read what was logged. It is started once: the tests only add lines.
class LoggingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_.emplace();
    cvlog::ILogManager* manager = cvlog::Instance();
    const std::string config = "[Main]\npath = " + folder_->folder() + "name=deploy\ndisplay = 0\nfileline = 0\n";
    ASSERT_TRUE(manager->ConfigFromText(config.c_str()));
    cvlog::g_mainLoggerId = manager->LookupLogger("Main");
    ASSERT_TRUE(manager->Start());
  }
  void TearDown() override {
    cvlog::Instance()->Stop();
    folder_.reset();
  }

  static std::string Logged() {
    std::string text;
    for (const auto& file : fs::recursive_directory_iterator(folder_->path())) {
      if (file.is_regular_file()) text += testing_support::ReadFile(file.path());
    }
    return text;
  }

 private:
  static inline std::optional<testing_support::TempDir> folder_;
};

inline size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Waits for the writer thread to put `piece` into the log `times` times.
inline ::testing::AssertionResult LoggedTimes(const std::string& piece, size_t times) {
  std::string logged;
  if (testing_support::WaitUntil([&] { return Count(logged = LoggingEnvironment::Logged(), piece) >= times; }) &&
      Count(logged, piece) == times) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "wanted " << times << " times: " << piece << "\nlog:\n" << logged;
}

// Deployment in an empty current folder with the desktop at $HOME/Desktop. The source text is
// the test's name, which tells its log lines from those of the tests before it.
class Deployment : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.Set("XDG_DATA_HOME", Utf8Path(data_));
    app_.m_strFrom = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  std::string ShortcutLine(const fs::path& link) const {
    return "Source:" + app_.m_strFrom + ",wszPathLink:" + Utf8Path(link) + "\r\n";
  }
  static std::uint64_t Pushed() { return cvlog::Instance()->TotalPushCount(); }

  // Every file that a first run writes: on Linux the menu entry and its icon too.
  std::vector<fs::path> DeployedFiles() const {
#if defined(_WIN32)
    return {plugin_, uninstaller_, link_};
#else
    return {plugin_, uninstaller_, link_, menu_entry_, icon_};
#endif
  }

  testing_sandbox::LauncherSandbox sandbox_;
  const fs::path desktop_ = sandbox_.desktop();
  const fs::path link_ = desktop_ / platform::kShortcutFileName;
  const fs::path plugin_ = (sandbox_.work() / platform::kPluginPath).lexically_normal();
  const fs::path uninstaller_ = sandbox_.work() / platform::kUninstallerFileName;
  const fs::path data_ = sandbox_.home() / ".local/share";
  const fs::path menu_entry_ = data_ / "applications/io.corvela.Launcher.desktop";
  const fs::path icon_ = data_ / "icons/hicolor/64x64/apps/corvela.png";
  app::CKRNLaunchApp app_;
};

}  // namespace testing_deploy
