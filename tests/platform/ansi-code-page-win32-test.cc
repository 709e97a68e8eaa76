// Texts for the programs that read the ANSI code page, on the system's own conversions.
#include "platform/ansi-code-page-win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A text for a program that reads the ANSI code page is exact or nothing: a best-fit look-alike
// or a default character would name some other file.
TEST(Win32Texts, TheAnsiCodePageTakesOnlyWhatItHoldsExactly) {
  EXPECT_EQ(platform::ToAnsiCodePage(""), std::optional<std::string>(""));
  EXPECT_EQ(platform::ToAnsiCodePage("C:\\Users\\a b & 100%"), std::optional<std::string>("C:\\Users\\a b & 100%"));
  if (::GetACP() == CP_UTF8) {
    EXPECT_EQ(platform::ToAnsiCodePage("\xF0\x9F\x98\x80"), std::optional<std::string>("\xF0\x9F\x98\x80"));
    return;
  }
  // Beyond the 16-bit plane no other code page reaches; U+0100 (A with macron) has the best-fit
  // look-alike "A" in the Western code pages.
  EXPECT_EQ(platform::ToAnsiCodePage("D\xF0\x9F\x98\x80"), std::nullopt);
  if (::GetACP() == 1252) {
    EXPECT_EQ(platform::ToAnsiCodePage("\xC3\xA9t\xC3\xA9"), std::optional<std::string>("\xE9t\xE9"));
    EXPECT_EQ(platform::ToAnsiCodePage("\xC4\x80"), std::nullopt);
    EXPECT_EQ(platform::ToAnsiCodePage("?"), std::optional<std::string>("?"));
  }
}

}  // namespace
