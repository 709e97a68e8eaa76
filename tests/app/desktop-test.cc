/*
 * Checks how the desktop folder is found on Linux: each case writes a user-dirs.dirs file into a
 * sandboxed home, then compares ReadDesktopDirectory, which gives nothing when no entry is usable,
 * with DesktopDirectory, which falls back to $HOME/Desktop. The second test checks that
 * XDG_CONFIG_HOME, when set, decides where that file is looked for.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/sandbox.h"

namespace {

using testing_sandbox::Sandbox;
using testing_support::WriteFile;
using namespace std::string_literals;

TEST(DesktopFolder, ReadFromUserDirsWithHomeExpanded) {
  Sandbox sandbox;
  const std::string home = sandbox.home().string();
  struct Case {
    std::string file;
    std::optional<std::string> desktop;
  };
  // When two entries are given, the last usable one counts: the two-line case gives "/two", and
  // the escaped-NUL case keeps "/d". An entry needs no final newline, and "$HOMEWORK" is not read
  // as "$HOME" followed by "WORK".
  const Case cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home + "/Desktop"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR = \"/srv/desk\"\n", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/a \\\"quoted\\\" \\\\ name\"\n", home + "/a \"quoted\" \\ name"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
      {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n", home + "/two"},
      {"XDG_DESKTOP_DIR=\"$HOME/下载\"", home + "/下载"},
      // Not entries the convention knows: relative, unquoted, unterminated, another variable.
      {"XDG_DESKTOP_DIR=\"Desktop\"\n", std::nullopt},
      {"XDG_DESKTOP_DIR=$HOME/Desktop\n", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\n", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOMEWORK/d\"\n", std::nullopt},
      {"#XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"", std::nullopt},
      // A NUL, raw or escaped, would make the path name another file (here ~/.bashrc).
      {"XDG_DESKTOP_DIR=\"$HOME/.bashrc\0/Desktop\"\n"s, std::nullopt},
      {"XDG_DESKTOP_DIR=\"/d\"\nXDG_DESKTOP_DIR=\"/e\\\0\"\n"s, "/d"},
  };
  // The folder is created once, so each case only overwrites the same file.
  std::filesystem::create_directories(sandbox.home() / ".config");
  for (const Case& c : cases) {
    WriteFile(sandbox.home() / ".config/user-dirs.dirs", c.file);
    EXPECT_EQ(platform::ReadDesktopDirectory(), c.desktop) << c.file;
    // The fallback applies only when the read gives nothing; for example the relative entry
    // "Desktop" gives home + "/Desktop" here.
    EXPECT_EQ(platform::DesktopDirectory(), c.desktop.value_or(home + "/Desktop")) << c.file;
  }

  // With no file at all, both calls behave as they do for an unusable entry.
  std::filesystem::remove(sandbox.home() / ".config/user-dirs.dirs");
  EXPECT_EQ(platform::ReadDesktopDirectory(), std::nullopt);
  EXPECT_EQ(platform::DesktopDirectory(), home + "/Desktop");
}

TEST(DesktopFolder, UserDirsFollowsXdgConfigHome) {
  Sandbox sandbox;
  const auto config = sandbox.root() / "elsewhere";
  std::filesystem::create_directories(config);
  WriteFile(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"/from/elsewhere\"\n");
  // Once this is set, the file in the sandbox home's .config folder is no longer the one read.
  sandbox.Set("XDG_CONFIG_HOME", config.string());
  EXPECT_EQ(platform::ReadDesktopDirectory(), "/from/elsewhere");
  // Without XDG_CONFIG_HOME the file is looked for in $HOME/.config, which has none.
  sandbox.Set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(platform::ReadDesktopDirectory(), std::nullopt);
}

}  // namespace
