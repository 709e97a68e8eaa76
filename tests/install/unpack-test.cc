// The install worker's unpacking against a loopback server, the real plug-in and packages made
// by the tests: what a damaged plug-in, a damaged package or a hostile one leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/install-worker.h"
#include "install/worker-fixture.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "support/archive-writer.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using arc7z::test::WrittenItem;
using testing_support::ReadFile;
using testing_support::WriteFile;
using worker_test::Item;
using worker_test::kOldLayoutPlugin;
using worker_test::kPlugin;

// Each test starts in the fixture's fresh launcher folder, which is also the current directory,
// with the real plug-in copied into cvl/.
class UnpackTest : public worker_test::WorkerFixture {
 protected:
  // Replaces what the shared server answers at /pkg.7z with a 7z archive of these items, so later
  // installs in the same test download the new package.
  static void Serve(const std::vector<WrittenItem>& items) { server().Serve(arc7z::test::sevenZipArchive(items)); }

  // One start's install into `gameDir`; the boxes it showed.
  std::vector<std::string> Install(const fs::path& gameDir) {
    worker_test::Recorder recorder;
    // The package is saved to ./cvl/game.7z under the fixture's root and unpacked into `gameDir`,
    // which the last test sets to the launcher's folder itself.
    install::InstallThreadProc({server().Url("/pkg.7z"), "./cvl/game.7z", gameDir.string()}, recorder.Controls());
    // The fixture clears this flag only in SetUp, so tests that install more than once clear it
    // again before each further call.
    EXPECT_TRUE(install::g_bInstallFinished);
    return recorder.boxes;
  }
};

const std::vector<std::string> kErrorBox = {"下载出错请重新打开|提示"};
const std::wstring kClient = Item(platform::kGameClientFileName);

TEST_F(UnpackTest, DamagedPackageLeavesNoClientAndTheNextStartInstallsCompletely) {
  std::vector<WrittenItem> items = {
      {kClient, "#!/bin/sh\n"}, {L"data/level.dat", "level"}, {L"data/late.dat", "late", true}};
  Serve(items);
  EXPECT_EQ(Install(root_ / "game"), kErrorBox);
  EXPECT_FALSE(fs::exists(GameClient())) << "a later start must install again";

  // Clearing that mark makes the same archive whole, and the second install runs over whatever the
  // first one left behind.
  items.back().wrongChecksum = false;
  Serve(items);
  EXPECT_TRUE(Install(root_ / "game").empty());
  EXPECT_EQ(ReadFile(GameClient()), "#!/bin/sh\n");
  EXPECT_EQ(ReadFile(root_ / "game/data/late.dat"), "late");
}

TEST_F(UnpackTest, DamagedPluginIsReplacedFromTheLaunchersCopyAndLoaded) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a library", "garbage"},
      {"refused by the interface check", ReadFile(kOldLayoutPlugin)},
  };
  Serve({{kClient, "#!/bin/sh\n"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no game folder, so the check for the client shows what this case
    // installed.
    fs::remove_all(root_ / "game");
    // Overwrites the copy in cvl/ with the case's bytes, and after the install it must match the
    // build's plug-in again.
    WriteFile(root_ / platform::kPluginPath, c.bytes);
    install::g_bInstallFinished = false;
    EXPECT_TRUE(Install(root_ / "game").empty());
    EXPECT_TRUE(fs::exists(GameClient()));
    EXPECT_EQ(ReadFile(root_ / platform::kPluginPath), ReadFile(kPlugin));
  }
}

TEST_F(UnpackTest, PackageItemsOverTheLaunchersFilesAreRefused) {
  // "path" names the launcher's own folder.
  std::vector<std::wstring> items = {Item(platform::kUninstallerFileName), Item(platform::kPluginPath), L"cvl/game.7z"};
#if defined(_WIN32)
  // The file system there takes names that differ only in case for the same file.
  items.insert(items.end(), {L"UNINST.EXE", L"Cvl/7ZA.dll"});
#endif
  for (const std::wstring& item : items) {
    SCOPED_TRACE(platform::WideToUtf8(item));
    WriteFile(root_ / platform::kUninstallerFileName, "uninstaller");
    Serve({{kClient, "#!/bin/sh\n"}, {item, "evil"}});
    install::g_bInstallFinished = false;
    // Unpacking into the launcher's folder makes each item's name land on the launcher's own file.
    EXPECT_EQ(Install(root_), kErrorBox);
    EXPECT_EQ(ReadFile(root_ / platform::kUninstallerFileName), "uninstaller");
    EXPECT_EQ(ReadFile(root_ / platform::kPluginPath), ReadFile(kPlugin));
    EXPECT_FALSE(fs::exists(root_ / platform::kGameClientFileName));
  }
}

}  // namespace
