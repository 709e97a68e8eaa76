// A Chinese player's launcher deep in a folder tree: its folder's absolute path has 240
// characters, and the package's items lie 120 characters below the game folder, so that the
// install's paths (the staging folder's, the temporary files') pass MAX_PATH. The install
// completes whether the package unpacks while it arrives or after, into a game folder given whole
// or relative to the launcher's, and a later start finds the client; a name that Windows reserves
// stays refused down there as anywhere.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "install/install-worker.h"
#include "install/package-host.h"
#include "install/worker-fixture.h"
#include "platform/file-names.h"
#include "platform/file-path-win32.h"
#include "platform/file.h"
#include "support/archive-writer.h"
#include "support/environment.h"
#include "support/files.h"
#include "web/app-login.h"

namespace {

namespace fs = std::filesystem;
using arc7z::test::WrittenItem;
using package_host::PackageHost;
using testing_support::Utf8Path;
using worker_test::Recorder;

constexpr std::size_t kLauncherFolderLength = 240;
constexpr std::size_t kItemDepth = 120;
const std::vector<std::string> kErrorBox = {"下载出错请重新打开|提示"};

// Folder names of up to ten Chinese characters, each after a `separator`, that fill `length`
// characters exactly (at least two).
std::wstring NamesFilling(std::size_t length, wchar_t separator) {
  static const std::wstring kName = L"游戏数据目录关卡资源";
  std::wstring names;
  while (names.size() < length) {
    const std::size_t left = length - names.size();
    std::size_t name = std::min<std::size_t>(left - 1, kName.size());
    if (left - (name + 1) == 1) --name;  // one character could hold no separator and name
    names += separator + kName.substr(0, name);
  }
  return names;
}

// `base` with folders below it whose names a Chinese player's install has, `length` characters
// in all.
std::wstring FolderOfLength(const std::wstring& base, std::size_t length) {
  const std::wstring folder = base + L"\\某某游戏平台\\游戏库\\Corvela";
  return folder + NamesFilling(length - folder.size(), L'\\');
}

// An item name of `depth` characters: folders of Chinese names, then `leaf`.
std::wstring ItemOfDepth(std::size_t depth, const std::wstring& leaf) {
  return NamesFilling(depth - leaf.size(), L'/').substr(1) + L"/" + leaf;
}

// The bytes of the file at `path`, through the launcher's own file calls: the C++ library's take
// no path past MAX_PATH.
std::string FileBytes(const std::string& path) {
  platform::File file;
  std::string bytes;
  char buffer[4096];
  if (!file.openForReading(path)) return "(unreadable)";
  while (const auto count = file.read(buffer, sizeof buffer)) {
    if (*count == 0) break;
    bytes.append(buffer, *count);
  }
  return bytes;
}

// The bytes of every file below `folder` (UTF-8) but the staging folder's, by its path relative
// to it.
std::map<std::string, std::string> GameFiles(const std::string& folder, const std::string& below = "") {
  std::map<std::string, std::string> tree;
  const std::string here = below.empty() ? folder : folder + "/" + below;
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW((*platform::SystemPath(here) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return tree;
  do {
    const std::string name = platform::WideToUtf8(found.cFileName);
    const std::string relative = below.empty() ? name : below + "/" + name;
    if (name == "." || name == ".." || relative == ".corvela-unpacking") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      tree.merge(GameFiles(folder, relative));
    } else {
      tree[relative] = FileBytes(folder + "/" + relative);
    }
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return tree;
}

class DeepFolderTest : public worker_test::WorkerFixture {
 protected:
  // The launcher moves into a folder of kLauncherFolderLength characters, with its plug-in.
  void SetUp() override {
    WorkerFixture::SetUp();
    const std::wstring folder = FolderOfLength(fs::absolute(root_).wstring(), kLauncherFolderLength);
    ASSERT_EQ(folder.size(), kLauncherFolderLength);
    launcher_ = platform::WideToUtf8(folder);
    ASSERT_TRUE(platform::MakeFolderChain(launcher_ + "/cvl", platform::FolderAccess::kEveryone));
    fs::copy_file(worker_test::kPlugin, fs::path(folder) / "cvl/7za.dll");
    fs::current_path(folder);
  }
  // The C++ library's removal of the temporary folder stops at MAX_PATH.
  void TearDown() override {
    WorkerFixture::TearDown();
    EXPECT_TRUE(platform::RemoveFolderTree(Utf8Path(root_) + "/某某游戏平台"));
  }

  // Installs `items` (the client after them) from a host that serves ranges, so that the
  // package unpacks while it arrives, or from one that serves it whole, into `gameDir`.
  void Install(const std::vector<WrittenItem>& items, bool whileArriving, const std::string& gameDir,
               Recorder& recorder) {
    const std::string package = arc7z::test::sevenZipArchive(items);
    install::InstallPackage target{"", "./cvl/game.7z", gameDir};
    if (whileArriving) {
      PackageHost host("/game.7z", package, "\"v1\"");
      target.url = host.Url();
      install::InstallThreadProc(target, recorder.Controls());
    } else {
      server().Serve(package);
      target.url = server().Url("/pkg.7z");
      install::InstallThreadProc(target, recorder.Controls());
    }
  }

  std::string launcher_;
};

TEST_F(DeepFolderTest, APackageDeepBelowALauncherDeepInItsFolderInstallsAndItsClientIsFound) {
  const std::wstring client = platform::Utf8ToWide(platform::kGameClientFileName);
  const WrittenItem deep{ItemOfDepth(kItemDepth, L"地图.dat"), "map"};
  ASSERT_EQ(deep.name.size(), kItemDepth);
  const struct {
    const char* what;
    bool whileArriving;
    std::string gameDir;
    std::string gameFolder;  // where it is
  } cases[] = {
      {"unpacked while it arrives", true, launcher_ + "/游戏", launcher_ + "/游戏"},
      {"unpacked after the download", false, launcher_ + "/游戏", launcher_ + "/游戏"},
      {"into a game folder relative to the launcher's", true, "游戏/第二", launcher_ + "/游戏/第二"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::RemoveFolderTree(launcher_ + "/游戏"));
    platform::RemoveFile("./cvl/game.7z");
    install::g_bInstallFinished = false;
    Recorder recorder;
    Install({deep, {client, "#!/bin/sh\n"}}, c.whileArriving, c.gameDir, recorder);

    EXPECT_TRUE(recorder.boxes.empty()) << testing::PrintToString(recorder.boxes);
    EXPECT_TRUE(install::g_bInstallFinished);
    EXPECT_EQ(GameFiles(c.gameFolder),
              (std::map<std::string, std::string>{{platform::WideToUtf8(deep.name), "map"},
                                                  {platform::kGameClientFileName, "#!/bin/sh\n"}}));
    EXPECT_FALSE(platform::StatusOf(c.gameFolder + "/.corvela-unpacking", platform::LinkPolicy::kNoFollow));
    EXPECT_TRUE(web::ClientInstalled(c.gameDir)) << "a later start finds no client";
  }
}

TEST_F(DeepFolderTest, ANameWindowsReservesStaysRefusedDeepInTheFolder) {
  const std::wstring client = platform::Utf8ToWide(platform::kGameClientFileName);
  for (const std::wstring leaf : {L"CON", L"nul.txt", L"地图."}) {
    const std::wstring item = ItemOfDepth(kItemDepth, leaf);
    SCOPED_TRACE(platform::WideToUtf8(item));
    for (const bool whileArriving : {true, false}) {
      ASSERT_TRUE(platform::RemoveFolderTree(launcher_ + "/游戏"));
      platform::RemoveFile("./cvl/game.7z");
      MarkLog();
      Recorder recorder;
      Install({{item, "evil"}, {client, "#!/bin/sh\n"}}, whileArriving, launcher_ + "/游戏", recorder);

      EXPECT_EQ(recorder.boxes, kErrorBox);
      EXPECT_TRUE(GameFiles(launcher_ + "/游戏").empty()) << testing::PrintToString(GameFiles(launcher_ + "/游戏"));
      // The Windows plug-in names the item with '\' between folders.
      std::wstring shown = item;
      for (wchar_t& c : shown) c = c == L'/' ? L'\\' : c;
      const std::string refusal = "Cannot extract item outside the output folder: " + platform::WideToUtf8(shown);
      const std::vector<std::string> log = LogLinesUntil(refusal);
      EXPECT_NE(std::find(log.begin(), log.end(), refusal), log.end()) << testing::PrintToString(log);
    }
  }
}

}  // namespace
