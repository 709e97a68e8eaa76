// The real uninst.exe in a fake installation: started as a user would, it ends at once and its
// batch file, run by cmd.exe after the uninstaller has gone, removes the files.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/temp-dir.h"
#include "support/wait.h"
#include "uninst/delete-bat.h"
#include "uninst/uninstall.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;
using platform::RegistryRoot;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the uninst.exe in `folder` there, as a user would start it; its exit code, or 0 when it
// could not be started or did not end.
DWORD RunUninstaller(const fs::path& folder) {
  std::wstring line = L"\"" + (folder / "uninst.exe").wstring() + L"\" ignored";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.wstring().c_str(), &startup,
                        &process)) {
    return 0;
  }
  ::CloseHandle(process.hThread);
  DWORD code = 0;
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(testing_support::kEventLimit.count())) !=
          WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.hProcess, &code)) {
    code = 0;
  }
  ::CloseHandle(process.hProcess);
  return code;
}

// Started from Explorer, a console program would flash a console window; and the batch it leaves
// may have to delete what only an administrator can.
TEST(UninstallerOnWindows, IsAWindowsProgramThatAsksForAdministratorRightsAndCarriesItsIconAndKey) {
  const HMODULE image = ::LoadLibraryExW(fs::path(CVL_UNINST_PROGRAM).wstring().c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  const std::string bytes = Read(CVL_UNINST_PROGRAM);
  ASSERT_GT(bytes.size(), 0x40u);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  ASSERT_LT(static_cast<std::size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32), bytes.size());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  const HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* manifest = static_cast<const char*>(::LockResource(::LoadResource(image, found)));
  const std::string text(manifest, ::SizeofResource(image, found));
  EXPECT_NE(text.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos) << text;
  // Its icon, which the shell draws from group 101 in every size it asks for.
  for (const int size : {16, 32, 48}) {
    const HANDLE icon = ::LoadImageW(image, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0);
    EXPECT_NE(icon, nullptr) << "no icon of " << size << " pixels";
    if (icon != nullptr) ::DestroyIcon(static_cast<HICON>(icon));
  }
  // The key it deletes, in its string table too.
  wchar_t key[100] = {};
  EXPECT_GT(::LoadStringW(image, 104, key, 100), 0);
  EXPECT_EQ(std::wstring(key), platform::Utf8ToWide(uninst::kUninstallKey));
  ::FreeLibrary(image);
}

// Also in a folder whose name the system's narrow code page may not hold.
TEST(UninstallerOnWindows, RefusesAFolderWithoutAnInstallation) {
  for (const char* name : {"empty", "空的 目录"}) {
    SCOPED_TRACE(name);
    const testing_support::TempDir temp;
    const fs::path work = temp / name;
    Write(work / "game/cvl_qx.exe", "only below");
    fs::copy_file(CVL_UNINST_PROGRAM, work / "uninst.exe");
    ASSERT_TRUE(RegistryKey::Create(RegistryRoot::kCurrentUser, uninst::kUninstallKey));
    EXPECT_EQ(RunUninstaller(work), 1u);
    EXPECT_TRUE(RegistryKey::Open(RegistryRoot::kCurrentUser, uninst::kUninstallKey));
    EXPECT_FALSE(fs::exists(work / "DeleteBat.bat"));
    EXPECT_TRUE(fs::exists(work / "game/cvl_qx.exe"));
    platform::DeleteRegistryKey(RegistryRoot::kCurrentUser, uninst::kUninstallKey);
  }
}

TEST(UninstallerOnWindows, EndsWithMinusOneAndItsBatchRemovesTheInstallation) {
  // Characters the batch's language gives a meaning to, and a name the system's narrow code
  // page may not hold.
  for (const char* name : {"install (x86) & co", "安装 目录"}) {
    SCOPED_TRACE(name);
    const testing_support::TempDir temp;
    const fs::path work = temp / name;
    Write(work / "cvl_qx.exe", "launcher");
    Write(work / "cvl/7za.dll", "plug-in");
    Write(work / "cvl/logs/cvl_qx_Main.log", "log");
    Write(work / "game/bin/cvl_qx.exe", "a copy below");
    Write(work / "game/keep.dat", "game data");
    fs::copy_file(CVL_UNINST_PROGRAM, work / "uninst.exe");
    ASSERT_TRUE(RegistryKey::Create(RegistryRoot::kCurrentUser, uninst::kUninstallKey));

    EXPECT_EQ(RunUninstaller(work), 0xFFFFFFFFu);
    EXPECT_FALSE(RegistryKey::Open(RegistryRoot::kCurrentUser, uninst::kUninstallKey));

    // The batch waits a second before it deletes anything, itself last: a batch that skipped its
    // wait (timeout.exe gives up at once without a console) would race the uninstaller's end. Wine
    // has no timeout.exe, so there only cmd.exe's own start stands between the two.
    EXPECT_TRUE(fs::exists(work / "cvl_qx.exe"));
    const std::string batch = Read(work / "DeleteBat.bat");
    const std::optional<std::string> desktop = platform::ReadDesktopDirectory();
    EXPECT_TRUE(batch == uninst::DeleteBatText(desktop) || batch == uninst::DeleteBatText(std::nullopt)) << batch;

    ASSERT_TRUE(testing_support::WaitUntil([&] { return !fs::exists(work / "DeleteBat.bat"); }))
        << "the batch never ended";
    for (const char* gone : {"cvl", "cvl_qx.exe", "uninst.exe", "game/bin/cvl_qx.exe"}) {
      EXPECT_FALSE(fs::exists(work / gone)) << gone;
    }
    EXPECT_TRUE(fs::exists(work / "game/keep.dat"));
  }
}

}  // namespace
