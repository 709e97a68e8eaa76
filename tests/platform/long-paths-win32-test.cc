// Paths in the long form that Windows' wide file calls take past MAX_PATH: how a path becomes
// one, that the file calls work far below a folder of more than 260 characters, and that a name
// Windows reserves stays refused whichever form it comes in.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/file-path-win32.h"
#include "platform/file.h"
#include "support/temp-dir.h"

namespace {

using platform::SystemPath;
using platform::Utf8ToWide;
using platform::WideToUtf8;

std::wstring CurrentFolder() {
  std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

// The names in the folder `folder` (long form), "." and ".." left out.
std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

TEST(LongPaths, APathBecomesAbsoluteNormalisedAndPrefixed) {
  std::wstring here = CurrentFolder();
  if (here.ends_with(L'\\')) here.pop_back();
  const struct {
    std::string path;
    std::wstring system;
  } cases[] = {
      {"游戏/data", L"\\\\?\\" + here + L"\\游戏\\data"},
      {"C:/games/./a/../游戏/", L"\\\\?\\C:\\games\\游戏\\"},
      {"C:\\games\\x", L"\\\\?\\C:\\games\\x"},
      {"//server/share/游戏", L"\\\\?\\UNC\\server\\share\\游戏"},
      {"\\\\?\\C:\\already\\long", L"\\\\?\\C:\\already\\long"},
      {"C:\\a.b\\..\\c d", L"\\\\?\\C:\\c d"},  // dots and blanks inside names are names
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemPath(c.path), c.system) << c.path;
  }
}

TEST(LongPaths, ANameWindowsReservesIsRefusedInEitherFormAsIsAPathPastTheLimit) {
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {"C:\\games\\CON", ERROR_INVALID_NAME},
      {"C:\\games\\nul.txt", ERROR_INVALID_NAME},
      {"C:\\games\\com1\\save", ERROR_INVALID_NAME},
      {"C:\\games\\Lpt9 .log", ERROR_INVALID_NAME},
      {"C:\\games\\存档.", ERROR_INVALID_NAME},
      {"C:\\games\\存档 \\a", ERROR_INVALID_NAME},
      {"relative\\aux", ERROR_INVALID_NAME},
      {"\\\\?\\C:\\games\\CON", ERROR_INVALID_NAME},
      {"\\\\?\\C:\\games\\a.", ERROR_INVALID_NAME},
      {"\\\\?\\C:\\games\\..\\x", ERROR_INVALID_NAME},  // no step back in the long form
      {"C:\\" + std::string(40000, 'a'), ERROR_FILENAME_EXCED_RANGE},
      {"C:\\" + std::string(32760, 'a'), ERROR_FILENAME_EXCED_RANGE},  // over the limit once prefixed
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    ::SetLastError(0);
    EXPECT_EQ(SystemPath(c.path), std::nullopt);
    EXPECT_EQ(::GetLastError(), c.error);
  }
}

class DeepFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::wstring folder = dir_.path().wstring();
    while (folder.size() < 400) folder += L"\\某某游戏平台的游戏库文件夹";
    deep_ = WideToUtf8(folder);
    ASSERT_TRUE(platform::MakeFolderChain(deep_, platform::FolderAccess::kEveryone));
    system_ = *SystemPath(deep_);
  }

  testing_support::TempDir dir_;
  std::string deep_;     // more than 260 characters
  std::wstring system_;  // its long form
};

TEST_F(DeepFolder, TheFileCallsWorkPastMaxPath) {
  platform::File file;
  ASSERT_TRUE(file.createReplacing(deep_ + "/存档.tmp"));
  ASSERT_EQ(file.write("save", 4), 4u);
  ASSERT_TRUE(file.close());
  ASSERT_TRUE(platform::RenameFile(deep_ + "/存档.tmp", deep_ + "/存档.sav"));
  ASSERT_TRUE(file.openRegularForReading(deep_ + "/存档.sav"));
  char bytes[8] = {};
  EXPECT_EQ(file.read(bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes), "save");
  file.close();
  const auto status = platform::StatusOf(deep_ + "/存档.sav", platform::LinkPolicy::kNoFollow);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->size, 4u);
  EXPECT_TRUE(platform::FreeSpaceFor(deep_ + "/not/yet/made"));
  EXPECT_TRUE(platform::RemoveFile(deep_ + "/存档.sav"));
  EXPECT_TRUE(NamesIn(system_).empty());
  EXPECT_TRUE(platform::RemoveFolderTree(WideToUtf8(dir_.path().wstring()) + "/某某游戏平台的游戏库文件夹"));
}

TEST_F(DeepFolder, ANameWindowsReservesMakesNothingInEitherForm) {
  platform::File file;
  ASSERT_TRUE(file.createReplacing(deep_ + "/存档.sav"));
  file.close();
  for (const std::string name : {"CON", "nul.txt", "存档.", "存档 "}) {
    for (const std::string& folder : {deep_, WideToUtf8(system_)}) {
      SCOPED_TRACE(folder.substr(0, 8) + "..." + name);
      platform::Error error;
      EXPECT_FALSE(file.createReplacing(folder + "\\" + name, &error));
      EXPECT_EQ(error.code, ERROR_INVALID_NAME);
      EXPECT_FALSE(platform::MakeDirectory(folder + "\\" + name, platform::FolderAccess::kEveryone, &error));
      EXPECT_EQ(error.code, ERROR_INVALID_NAME);
      EXPECT_FALSE(platform::RenameFile(deep_ + "/存档.sav", folder + "\\" + name, &error));
      EXPECT_EQ(error.code, ERROR_INVALID_NAME);
    }
  }
  EXPECT_EQ(NamesIn(system_), std::vector<std::wstring>{L"存档.sav"});
}

}  // namespace
