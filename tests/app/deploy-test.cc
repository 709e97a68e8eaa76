// First-run deployment on every system: the embedded files written out where they are missing,
// the desktop shortcut with the plug-in, and nothing that is there ever replaced.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "deployment.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/resources.h"
#if defined(_WIN32)
#include "support/win32-session.h"
#else
#include "platform/shortcut-posix.h"
#endif

namespace {

namespace fs = std::filesystem;
using testing_deploy::Deployment;
using testing_deploy::kPluginFile;
using testing_deploy::kUninstallerFile;
using testing_deploy::LoggedTimes;
using testing_deploy::Permissions;
using testing_support::ReadFile;
using testing_support::WriteFile;

[[maybe_unused]] ::testing::Environment* const kLogging =
    ::testing::AddGlobalTestEnvironment(new testing_deploy::LoggingEnvironment);

std::string Bytes(std::span<const unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The shortcut at `link` starts the running program in `folder`: on Linux a desktop entry that
// the desktop trusts (it is executable), on Windows a shell link.
::testing::AssertionResult StartsThisProgramIn(const fs::path& link, const fs::path& folder) {
  const std::string launcher = platform::ExecutablePath();
#if defined(_WIN32)
  const auto read = testing_win32::ReadShellLink(link);
  if (!read) return ::testing::AssertionFailure() << "no shell link: " << link;
  if (read->target != fs::path(platform::Utf8ToWide(launcher)) || read->workingDirectory != folder) {
    return ::testing::AssertionFailure() << link << " starts " << read->target << " in " << read->workingDirectory;
  }
#else
  const std::string entry = ReadFile(link), wanted = platform::DesktopEntryText(launcher, folder.string());
  if (entry != wanted) return ::testing::AssertionFailure() << link << ":\n" << entry << "wanted:\n" << wanted;
  if ((Permissions(link) & 0755) != 0755) return ::testing::AssertionFailure() << link << " is not executable";
#endif
  return ::testing::AssertionSuccess();
}

TEST(EmbeddedResources, AreTheBytesOfTheFilesTheBuildTook) {
  auto plugin = platform::FindEmbeddedResource("DLL", 141);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(Bytes(*plugin), ReadFile(kPluginFile));
  auto uninstaller = platform::FindEmbeddedResource("EXE", 162);
  ASSERT_TRUE(uninstaller);
  EXPECT_EQ(Bytes(*uninstaller), ReadFile(kUninstallerFile));

  ASSERT_TRUE(fs::is_directory(testing_deploy::kArtFolder)) << testing_deploy::kArtFolder;
  const std::pair<const char*, int> art[] = {{"PNG", 131}, {"PNG", 137}, {"PNG", 155}, {"ICON", 160}};
  for (const auto& [type, id] : art) {
    const fs::path file = testing_deploy::kArtFolder / ("cvl_" + std::to_string(id) + ".png");
    auto picture = platform::FindEmbeddedResource(type, id);
    // Every picture is part of the launcher: a build that lacks one must not pass.
    ASSERT_TRUE(picture) << type << " " << id;
    EXPECT_TRUE(Bytes(*picture).starts_with("\x89PNG\r\n\x1a\n")) << type << " " << id;
    EXPECT_EQ(Bytes(*picture), ReadFile(file)) << id;
  }

  EXPECT_FALSE(platform::FindEmbeddedResource("DLL", 162));
  EXPECT_FALSE(platform::FindEmbeddedResource("PNG", 160));
#if defined(_WIN32)
  // Windows' own lookup takes type names without regard to case.
  EXPECT_TRUE(platform::FindEmbeddedResource("dll", 141));
#else
  EXPECT_FALSE(platform::FindEmbeddedResource("dll", 141));
#endif
  EXPECT_FALSE(platform::FindEmbeddedResource("", 0));
}

TEST_F(Deployment, FirstRunWritesEverythingAndASecondRunNothing) {
  ASSERT_FALSE(fs::exists(sandbox_.work() / "cvl"));
  EXPECT_TRUE(app_.DeployFiles());

  EXPECT_EQ(ReadFile(plugin_), ReadFile(kPluginFile));
  EXPECT_EQ(ReadFile(uninstaller_), ReadFile(kUninstallerFile));
  EXPECT_EQ(Permissions(uninstaller_) & 0111, 0111u);
  EXPECT_EQ(Permissions(plugin_) & 0111, 0u);
  EXPECT_TRUE(StartsThisProgramIn(link_, sandbox_.work()));
  EXPECT_TRUE(LoggedTimes(ShortcutLine(link_), 1));
  // Nothing temporary is left beside the files.
  for (const fs::path& file : DeployedFiles()) {
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }

  const auto times = [&] {
    std::vector<fs::file_time_type> written;
    for (const fs::path& file : DeployedFiles()) written.push_back(fs::last_write_time(file));
    return written;
  };
  const auto before = times();
  const std::uint64_t pushed = Pushed();
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_EQ(times(), before);
  EXPECT_EQ(Pushed(), pushed);
}

TEST_F(Deployment, EachMissingFileIsWrittenAgainButTheShortcutOnlyWithThePlugin) {
  ASSERT_TRUE(app_.DeployFiles());
  WriteFile(link_, "the player's own entry");
  const std::uint64_t pushed = Pushed();

  // Plug-in gone, shortcut present: the plug-in comes back, the shortcut is left and nothing logged.
  fs::remove(plugin_);
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_EQ(ReadFile(plugin_), ReadFile(kPluginFile));
  EXPECT_EQ(ReadFile(link_), "the player's own entry");

  // Shortcut gone, plug-in present: no new shortcut.
  fs::remove(link_);
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_FALSE(fs::exists(link_));

  // Uninstaller gone: it comes back without a shortcut step.
  fs::remove(uninstaller_);
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_EQ(ReadFile(uninstaller_), ReadFile(kUninstallerFile));
  EXPECT_FALSE(fs::exists(link_));
  EXPECT_EQ(Pushed(), pushed);

  // Both gone: the shortcut step runs again with the plug-in.
  fs::remove_all(sandbox_.work() / "cvl");
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_TRUE(fs::exists(plugin_));
  EXPECT_TRUE(fs::exists(link_));
  EXPECT_TRUE(LoggedTimes(ShortcutLine(link_), 2));
}

TEST_F(Deployment, ExistingFilesAreNeverReplaced) {
  fs::create_directories(sandbox_.work() / "cvl");
  WriteFile(plugin_, "an older plug-in");
  WriteFile(uninstaller_, "an older uninstaller");
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_EQ(ReadFile(plugin_), "an older plug-in");
  EXPECT_EQ(ReadFile(uninstaller_), "an older uninstaller");
}

TEST_F(Deployment, AFailedWriteLeavesNoFileBehind) {
  // The data folder's place is taken by a file: the plug-in cannot be written, and start-up goes on.
  WriteFile(sandbox_.work() / "cvl", "not a folder");
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_EQ(ReadFile(sandbox_.work() / "cvl"), "not a folder");
  EXPECT_TRUE(fs::exists(uninstaller_));
  // The shortcut step still follows the failed write.
  EXPECT_TRUE(fs::exists(link_));

  EXPECT_FALSE(app::WriteResourceToFile(L"./missing-folder/7za.so", 141, L"DLL"));
  EXPECT_FALSE(app::WriteResourceToFile(L"./none", 999, L"DLL"));
  EXPECT_FALSE(fs::exists("./none"));
  fs::create_directory("./a-folder");
  EXPECT_FALSE(app::WriteResourceToFile(L"./a-folder", 141, L"DLL"));
  EXPECT_TRUE(fs::is_directory("./a-folder"));
  for (const auto& entry : fs::directory_iterator(sandbox_.work())) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }

  // Called directly it replaces what is there, as its callers expect.
  WriteFile("./replace.so", "old");
  EXPECT_TRUE(app::WriteResourceToFile(L"./replace.so", 141, L"DLL"));
  EXPECT_EQ(ReadFile("./replace.so"), ReadFile(kPluginFile));
}

}  // namespace
