// The Windows test programs run in the players' system locale, Simplified Chinese, as
// scripts/lib/windows.sh and the build's Wine line set it up: a run that lost it would pass its
// checks of texts and file names under a code page no player has.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemLocale, IsSimplifiedChineseWithCodePage936) {
  EXPECT_EQ(::GetACP(), 936u) << "the test programs run in the zh_CN.UTF-8 locale";
  EXPECT_EQ(::GetOEMCP(), 936u);
  EXPECT_EQ(::GetSystemDefaultLCID(), 0x804u);
  EXPECT_EQ(::GetUserDefaultLCID(), 0x804u);
  EXPECT_EQ(::GetUserDefaultUILanguage(), 0x804);

  // The ANSI calls see the status line's text in GBK, both ways.
  const wchar_t text[] = L"下载中";
  const std::string gbk = "\xCF\xC2\xD4\xD8\xD6\xD0";
  char ansi[16] = {};
  ASSERT_EQ(::WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr), 7);
  EXPECT_EQ(std::string(ansi), gbk);
  wchar_t back[8] = {};
  ASSERT_EQ(::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, gbk.c_str(), -1, back, 8), 4);
  EXPECT_EQ(std::wstring(back), text);
}

}  // namespace
