// Libraries planted beside the real cvl_qx.exe under Wine, each one that marks its loading
// (tests/support/planted-library.cc): neither a DLL the launcher imports or loads at run time nor
// its plug-in may come from the launcher's folder. Wine is told to prefer a library of the
// program's folder to its own ("native, then builtin"), as Windows looks there first.
// First: httplib.h brings Winsock's headers, which must come before windows.h.
#include "support/loopback-server.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "launcher-process-win32.h"
#include "support/environment.h"
#include "support/launcher-sandbox.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::WaitUntil;

// The build's paths, made whole while the current folder is still the test program's.
const fs::path kLauncher = fs::absolute(CVL_QX);
const fs::path kPackage = fs::absolute(CVL_TEST_PACKAGE);
const fs::path kPlantedLibrary = fs::absolute(CVL_TEST_PLANTED_LIBRARY);
const fs::path kPlugin = fs::absolute(CVL_TEST_PLUGIN);

constexpr int kCloseButton = 1004;
constexpr int kStatusLine = 1008;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
  return text;
}

// The libraries loaded into process `id`: lower-case file name -> full path.
std::map<std::wstring, fs::path> LoadedModules(DWORD id) {
  std::map<std::wstring, fs::path> modules;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id);
  if (snapshot == INVALID_HANDLE_VALUE) return modules;
  MODULEENTRY32W entry{sizeof entry};
  for (BOOL more = ::Module32FirstW(snapshot, &entry); more; more = ::Module32NextW(snapshot, &entry)) {
    modules[Lower(entry.szModule)] = entry.szExePath;
  }
  ::CloseHandle(snapshot);
  return modules;
}

// A launcher folder with the configuration, the package and the statistics on loopback; the
// launcher runs from a copy of cvl_qx.exe in it, beside whatever a test plants there.
class PlantedLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = ReadAll(kPackage);
    server_.server().Get("/cfg.json", [this](const httplib::Request&, httplib::Response& response) {
      const nlohmann::json config = {
          {"path", "./game"}, {"gamePath", server_.Url("/package.7z")}, {"packageName", "package.7z"}};
      response.set_content(config.dump(), "application/json");
    });
    server_.server().Get("/package.7z", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(package_, "application/octet-stream");
    });
    server_.server().Post("/log", [](const httplib::Request&, httplib::Response&) {});
    sandbox_.Set("CVL_STRING_155", server_.Url("/cfg.json"));
    sandbox_.Set("CVL_STRING_154", server_.Url("/log"));
    sandbox_.Set("CVL_PLANTED_MARKERS", testing_support::Utf8Path(markers_));
    fs::create_directories(markers_);
    fs::copy_file(kLauncher, launcher_);
  }

  // Plants the marking library as each of `names` beside the launcher, and has Wine prefer it.
  void Plant(const std::vector<std::string>& names) {
    std::string overrides = testing_support::GetEnvironment("WINEDLLOVERRIDES").value_or("");
    for (const std::string& name : names) {
      fs::copy_file(kPlantedLibrary, folder_ / (name + ".dll"));
      overrides += (overrides.empty() ? "" : ";") + name + "=n,b";
    }
    sandbox_.Set("WINEDLLOVERRIDES", overrides);
  }

  // Runs the launcher through a whole install: the window, the download, the unpacking; then
  // closes it. `whileOpen` sees the running launcher's process id.
  void Install(const std::function<void(DWORD)>& whileOpen = {}) {
    testing_e2e::LauncherProcess launcher(launcher_, folder_);
    ASSERT_TRUE(launcher.started());
    HWND dialog = launcher.WaitForWindow();
    ASSERT_NE(dialog, nullptr) << Markers();
    HWND status = ::GetDlgItem(dialog, kStatusLine);
    ASSERT_TRUE(WaitUntil(
        [&] {
          wchar_t text[64] = {};
          ::GetWindowTextW(status, text, 64);
          return std::wstring(text) == L"下载完成";
        },
        60s, 50ms));
    DWORD id = 0;
    ::GetWindowThreadProcessId(dialog, &id);
    if (whileOpen) whileOpen(id);
    ::PostMessageW(::GetDlgItem(dialog, kCloseButton), BM_CLICK, 0, 0);
    EXPECT_EQ(launcher.ExitCode(), 0u);
    EXPECT_EQ(ReadAll(folder_ / "game" / "cvlclient.exe"), "client");
  }

  // The planted libraries that were loaded, by the names they were planted as.
  std::string Markers() const {
    std::string names;
    for (const auto& entry : fs::directory_iterator(markers_)) names += entry.path().filename().string() + " ";
    return names;
  }
  std::string Logs() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder_ / "cvl" / "logs")) all += ReadAll(entry.path());
    return all;
  }

  testing_sandbox::LauncherSandbox sandbox_;
  testing_http::LoopbackServer server_;
  std::string package_;
  const fs::path folder_ = sandbox_.work();
  const fs::path launcher_ = folder_ / "cvl_qx.exe";
  const fs::path markers_ = sandbox_.home() / "markers";
};

// The DLLs the launcher imports that are not KnownDLLs, and DLLs that it and the browser control
// load while they run. Not windowscodecs: Wine's own GDI+ delay-loads it, and Wine's loader looks
// for its own DLLs' delay-loaded imports in the program's folder whatever the program asked for.
// Nor the DLLs that Wine's user32 and shell32 import (imm32, shcore, version): Wine loads those
// before the program runs, where Windows takes them as KnownDLLs.
const std::vector<std::string> kImportedNotKnown = {"bcrypt",   "comctl32", "crypt32", "gdiplus",
                                                    "iphlpapi", "msimg32",  "winhttp"};
const std::vector<std::string> kLoadedAtRunTime = {"uxtheme", "urlmon", "mshtml", "ieframe"};

TEST_F(PlantedLibraries, NoneBesideTheLauncherIsLoaded) {
  std::vector<std::string> planted = kImportedNotKnown;
  planted.insert(planted.end(), kLoadedAtRunTime.begin(), kLoadedAtRunTime.end());
  Plant(planted);
  ASSERT_NO_FATAL_FAILURE(Install([&](DWORD id) {
    const auto modules = LoadedModules(id);
    // The run used what it imports: a test that never loaded them would prove nothing.
    for (const wchar_t* used : {L"gdiplus.dll", L"msimg32.dll", L"comctl32.dll"}) {
      EXPECT_TRUE(modules.contains(used)) << fs::path(used);
    }
    for (const auto& [name, path] : modules) {
      if (name == L"cvl_qx.exe") continue;
      EXPECT_FALSE(fs::equivalent(path.parent_path(), folder_)) << path;
    }
  }));
  EXPECT_EQ(Markers(), "");
}

// The plug-in planted in the data folder, one that would run code as it loads, is replaced by the
// launcher's own before the install loads it.
TEST_F(PlantedLibraries, APluginThatDiffersIsReplacedBeforeItIsLoaded) {
  const fs::path plugin = folder_ / "cvl" / "7za.dll";
  fs::create_directories(plugin.parent_path());
  fs::copy_file(kPlantedLibrary, plugin);
  const std::string replaced = "7z library replaced: " + std::to_string(fs::file_size(plugin)) +
                               " bytes found, the launcher's own " + std::to_string(fs::file_size(kPlugin)) +
                               " bytes written";
  ASSERT_NO_FATAL_FAILURE(Install());
  EXPECT_EQ(Markers(), "");
  EXPECT_EQ(ReadAll(plugin), ReadAll(kPlugin));
  EXPECT_NE(Logs().find(replaced), std::string::npos) << Logs();
}

}  // namespace
