// Deployment where only Linux has the facility: the freedesktop menu entry and icon, the desktop
// entry's format, the user-dirs desktop folder, symbolic links and the file size limit.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "deployment.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/shortcut-posix.h"
#include "platform/shortcut.h"

namespace {

namespace fs = std::filesystem;
using platform::DesktopEntryText;
using testing_deploy::Deployment;
using testing_deploy::kArtFolder;
using testing_deploy::LoggedTimes;
using testing_deploy::Permissions;
using testing_support::ReadFile;
using testing_support::WriteFile;

// desktop-file-validate's verdict on the entry at `path`: success, or its complaints.
::testing::AssertionResult ValidEntry(const fs::path& path) {
  const fs::path report = fs::path(path.string() + ".validate");
  const std::string command = "desktop-file-validate '" + path.string() + "' > '" + report.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string said = ReadFile(report);
  fs::remove(report);
  if (status == 0 && said.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " (desktop-file-validate from desktop-file-utils, status " << status
                                       << "):\n"
                                       << ReadFile(path) << said;
}

TEST_F(Deployment, FirstRunAddsAValidMenuEntryWithTheLaunchersIcon) {
  EXPECT_TRUE(app_.DeployFiles());
  // The menu gets the same entry as the desktop; both pass the format's validator, and their icon
  // is the launcher's own, installed under the name they give it.
  EXPECT_EQ(ReadFile(menu_entry_), ReadFile(link_));
  EXPECT_TRUE(ValidEntry(menu_entry_));
  EXPECT_TRUE(ValidEntry(link_));
  const std::optional<std::string> icon_name = testing_support::EntryValue(ReadFile(menu_entry_), "Icon");
  ASSERT_TRUE(icon_name);
  EXPECT_EQ(ReadFile(data_ / "icons/hicolor/64x64/apps" / (*icon_name + ".png")), ReadFile(kArtFolder / "cvl_160.png"));
  EXPECT_EQ(testing_support::EntryValue(ReadFile(menu_entry_), "StartupWMClass"), "Corvela");
  // The folders it made in the data home are the user's alone.
  for (const fs::path& made : {data_, data_ / "applications", data_ / "icons/hicolor/64x64/apps"}) {
    EXPECT_EQ(Permissions(made), 0700u) << made;
  }
}

TEST_F(Deployment, MenuEntryAndIconAreWrittenBesideAnyDesktopButNeverOverAFile) {
  // Another program's, or an older launcher's: left alone, the missing icon still comes.
  WriteFile(menu_entry_, "the player's own entry");
  ::chmod(data_.c_str(), 0755);
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_EQ(ReadFile(menu_entry_), "the player's own entry");
  EXPECT_EQ(ReadFile(icon_), ReadFile(kArtFolder / "cvl_160.png"));
  EXPECT_EQ(Permissions(data_), 0755u) << "a folder that was there keeps its permissions";
  EXPECT_TRUE(LoggedTimes(ShortcutLine(link_), 1));

  // The desktop entry there, the menu's missing: the plug-in's step writes the menu's alone.
  fs::remove(menu_entry_);
  fs::remove(plugin_);
  WriteFile(icon_, "the player's own icon");
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_TRUE(ValidEntry(menu_entry_));
  EXPECT_EQ(ReadFile(icon_), "the player's own icon");
  EXPECT_TRUE(LoggedTimes(ShortcutLine(link_), 1));
}

TEST_F(Deployment, AMenuThatCannotBeWrittenIsLoggedAndTheRestGoesOn) {
  const fs::path file = sandbox_.root() / "data-file";
  const fs::path gone = sandbox_.root() / "gone";
  WriteFile(file, "not a folder");
  const struct {
    const char* what;
    const char* variable;
    fs::path value, data;
    int reason;  // the errno whose words end the line
  } kCases[] = {
      {"a file where the data home would be", "XDG_DATA_HOME", file, file, ENOTDIR},
      // The default data home below a home that is not there: the home is not made.
      {"a home that is not there", "HOME", gone, gone / ".local/share", ENOENT},
  };
  for (const auto& c : kCases) {
    fs::remove_all(sandbox_.work() / "cvl");
    sandbox_.Set("XDG_DATA_HOME", std::nullopt);
    sandbox_.Set(c.variable, c.value.string());
    EXPECT_TRUE(app_.DeployFiles()) << c.what;
    EXPECT_TRUE(fs::exists(plugin_)) << c.what;
    const std::string reason = ": " + platform::ErrorText(c.reason) + "\r\n";
    EXPECT_TRUE(
        LoggedTimes("icon not written:" + (c.data / "icons/hicolor/64x64/apps/corvela.png").string() + reason, 1))
        << c.what;
    EXPECT_TRUE(LoggedTimes(
        "menu entry not written:" + (c.data / "applications/io.corvela.Launcher.desktop").string() + reason, 1))
        << c.what;
  }
  EXPECT_EQ(ReadFile(file), "not a folder");
  EXPECT_FALSE(fs::exists(gone));
  // The shortcut step went on to the desktop.
  EXPECT_TRUE(fs::exists(link_));
}

TEST_F(Deployment, ShortcutGoesToTheConfiguredDesktopAndNeverMakesTheFolder) {
  fs::create_directories(sandbox_.home() / ".config");
  WriteFile(sandbox_.home() / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
  EXPECT_TRUE(app_.DeployFiles());
  // The line is logged before the attempt, which fails for want of the folder.
  const fs::path wanted = sandbox_.home() / "Bureau/Corvela.desktop";
  EXPECT_TRUE(LoggedTimes(ShortcutLine(wanted), 1));
  EXPECT_FALSE(fs::exists(sandbox_.home() / "Bureau"));
  EXPECT_FALSE(fs::exists(link_));
  EXPECT_TRUE(fs::exists(plugin_));

  fs::remove(plugin_);
  fs::create_directories(sandbox_.home() / "Bureau");
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_EQ(ReadFile(wanted), DesktopEntryText(platform::ExecutablePath(), sandbox_.work().string()));
}

TEST_F(Deployment, ALinkThatLeadsNowhereIsNeverReplaced) {
  fs::create_directories(sandbox_.work() / "cvl");
  fs::create_symlink(sandbox_.root() / "nowhere", plugin_);
  WriteFile(link_, "old entry");
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_TRUE(fs::is_symlink(plugin_));
  EXPECT_FALSE(fs::exists(sandbox_.root() / "nowhere"));
  EXPECT_EQ(ReadFile(link_), "old entry");
}

TEST_F(Deployment, APathWhoseStateCannotBeReadCountsAsMissing) {
  // A loop of links on the way (ELOOP) stands for every reason, a folder without search
  // permission among them.
  fs::create_symlink("cvl", sandbox_.work() / "cvl");
  EXPECT_TRUE(app_.DeployFiles());
  // The plug-in step ran: its write failed, and the shortcut step followed it.
  EXPECT_TRUE(fs::is_symlink(sandbox_.work() / "cvl"));
  EXPECT_EQ(ReadFile(link_), DesktopEntryText(platform::ExecutablePath(), sandbox_.work().string()));
  EXPECT_TRUE(LoggedTimes(ShortcutLine(link_), 1));

  // The shortcut's own test: behind a desktop folder that is a loop it is logged and tried.
  fs::remove(sandbox_.work() / "cvl");
  fs::remove_all(desktop_);
  fs::create_symlink("Desktop", desktop_);
  EXPECT_TRUE(app_.DeployFiles());
  EXPECT_TRUE(fs::exists(plugin_));
  EXPECT_TRUE(LoggedTimes(ShortcutLine(link_), 2));
  EXPECT_TRUE(fs::is_symlink(desktop_));
}

TEST_F(Deployment, AWriteCutShortLeavesNoFileBehind) {
  // The file size limit stands in for a full disk: neither a partial target nor the temporary
  // file may remain.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = app::WriteResourceToFile(L"./short.so", 141, L"DLL");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  for (const auto& entry : fs::directory_iterator(sandbox_.work())) {
    EXPECT_EQ(entry.path().filename().string().find("short"), std::string::npos) << entry.path();
  }
}

TEST(DesktopEntryText, QuotesAndEscapesAsTheFormatRequires) {
  struct Case {
    std::string launcher, directory, exec, path;
  };
  const Case cases[] = {
      {"/opt/cvl/cvl_qx", "/opt/cvl", "\"/opt/cvl/cvl_qx\"", "/opt/cvl"},
      {"/my games/cvl_qx", "/my games", "\"/my games/cvl_qx\"", "/my games"},
      // Inside the quotes " ` $ \ take a backslash, which the string escape then doubles.
      {"/a\"b`c$d\\e/cvl_qx", "/a\\b", "\"/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/cvl_qx\"", "/a\\\\b"},
      // '%' doubled for the format, and the launcher started through the shell (see below).
      {"/100%/cvl_qx", "/100%", "/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/100%%/cvl_qx\"", "/100%"},
      {"/x\ny/cvl_qx", " /lead\tin", "\"/x\\ny/cvl_qx\"", "\\s/lead\\tin"},
  };
  testing_support::TempDir folder;
  for (const Case& c : cases) {
    const std::string entry = DesktopEntryText(c.launcher, c.directory);
    EXPECT_EQ(entry,
              "[Desktop Entry]\nType=Application\nName=Corvela\n"
              "Comment=Install and play the online game Corvela\nExec=" +
                  c.exec + "\nPath=" + c.path +
                  "\nIcon=corvela\nTerminal=false\nCategories=Game;\nStartupWMClass=Corvela\n")
        << c.launcher;
    // A working directory is absolute; the validator rightly warns of the one row that is not.
    if (!c.directory.starts_with('/')) continue;
    WriteFile(folder.path() / "corvela.desktop", entry);
    EXPECT_TRUE(ValidEntry(folder.path() / "corvela.desktop")) << c.launcher;
  }
}

// GLib refuses an entry whose program it cannot find where the entry names it, with "%%" still
// standing for '%'; the desktop's own launcher must start the launcher from such a folder too.
TEST(DesktopEntryText, GLibsLauncherStartsItFromAFolderWhoseNameHoldsAPercentSign) {
  testing_support::TempDir folder;
  const fs::path install = folder.path() / "100% \"Corvela\" `x` $HOME";
  fs::create_directories(install);
  const fs::path launcher = install / "cvl_qx";
  // Says where and from which folder it was started.
  WriteFile(launcher, "#!/bin/sh\npwd > \"$(dirname \"$0\")/started\"\n");
  fs::permissions(launcher, fs::perms(0755));
  const fs::path entry = folder.path() / "Corvela.desktop";
  ASSERT_TRUE(platform::CreateShortcut(entry.string(), launcher.string(), install.string()));
  EXPECT_TRUE(ValidEntry(entry));

  const fs::path said = folder.path() / "gio.out";
  const std::string command = "gio launch '" + entry.string() + "' > '" + said.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(said);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return fs::exists(install / "started"); }));
  EXPECT_TRUE(testing_support::WaitUntil([&] { return ReadFile(install / "started") == install.string() + "\n"; }))
      << ReadFile(install / "started");
}

}  // namespace
