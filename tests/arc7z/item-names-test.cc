#include "arc7z/item-names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/encoding.h"

namespace {

TEST(ItemNames, WindowsRulesRefuseDrivesSharesStreamsAndDevices) {
  struct Case {
    const wchar_t* name;
    bool unsafe;
  };
  const Case cases[] = {
      {L"game/data.pak", false},
      {L"game\\data.pak", false},
      {L"./a/./b", false},
      {L"console/conx.txt", false},  // a device name is the whole stem
      {L"COM10", false},
      {L"...hidden", false},
      {L"C:x", true},  // relative to drive C's current folder
      {L"c:\\Windows\\win.ini", true},
      {L"\\\\server\\share\\f", true},
      {L"//server/share/f", true},
      {L"\\rooted", true},
      {L"a.txt:stream", true},
      {L"dir/file::$DATA", true},
      {L"NUL", true},
      {L"sub/aux.log", true},
      {L"Com1.txt", true},
      {L"lpt9", true},
      {L"con .txt", true},
      {L"name.", true},  // opened as "name"
      {L"name ", true},
      {L".. /x", true},  // would walk up once trimmed
      {L"a/... /b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arc7z::isUnsafeOnWindows(c.name), c.unsafe) << platform::WideToUtf8(c.name);
  }
}

// One rule on every system: '/', '\' and the Windows plug-in's U+F05C (a '\' the package holds)
// each make a folder, and no name leaves the output folder, however its separators are mixed.
TEST(ItemNames, EverySeparatorMakesAFolderAndNoNameLeavesTheFolder) {
  const struct {
    std::wstring name;
    std::optional<std::wstring> relative;  // nothing: refused
  } cases[] = {
      {L"dir/sub\\file.txt", L"dir/sub/file.txt"},
      {L"dir\\sub\xF05C"
       L"file.txt",
       L"dir/sub/file.txt"},
      {L"a\xF05C"
       L"b/c\\d",
       L"a/b/c/d"},
      {L"./a//b/./", L"a/b"},
      {L".", L""},
      {L"", L""},
      {L"..a/b..", L"..a/b.."},
      {L"C:x", L"C:x"},  // a folder name here; isUnsafeOnWindows refuses it on Windows
      {L"..", std::nullopt},
      {L"../evil", std::nullopt},
      {L"..\\..\\evil", std::nullopt},
      {L"..\xF05C..\xF05C"
       L"evil",
       std::nullopt},
      {L"dir/..\\..\\evil", std::nullopt},
      {L"a\xF05C..", std::nullopt},
      {L"/etc/passwd", std::nullopt},
      {L"\\rooted", std::nullopt},
      {L"\xF05C"
       L"rooted",
       std::nullopt},
      {L"\\\\server\\share\\f", std::nullopt},
      {L"\xF05C\xF05C"
       L"server\xF05C"
       L"share",
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arc7z::relativeItemPath(c.name), c.relative) << platform::WideToUtf8(arc7z::packageItemName(c.name));
  }
  EXPECT_EQ(arc7z::packageItemName(L"dir\\sub\xF05C"
                                   L"file.txt/x"),
            L"dir\\sub\\file.txt/x");
  // Windows' own rules see the same components.
  EXPECT_TRUE(
      arc7z::isUnsafeOnWindows(L"\xF05C"
                               L"rooted"));
  EXPECT_TRUE(
      arc7z::isUnsafeOnWindows(L"saves\xF05C"
                               L"aux.log"));
  EXPECT_TRUE(
      arc7z::isUnsafeOnWindows(L"C:\xF05C"
                               L"Windows"));
  EXPECT_FALSE(
      arc7z::isUnsafeOnWindows(L"dir\xF05C"
                               L"file.txt"));
}

TEST(ItemNames, PrintablePathLeavesOutTheMiddleOfALongPathKeepingPairsWhole) {
  const std::wstring head(499, L'h'), tail(499, L't');
  const std::wstring pair = L"\xD83C\xDFAE";  // one character in two units
  const struct {
    std::wstring path;
    std::wstring shown;
  } cases[] = {
      {L"a\nb", L"a\\nb"},
      {std::wstring(1000, L'x'), std::wstring(1000, L'x')},
      {head + L"x" + std::wstring(5000, L'm') + L"y" + tail, head + L"x..." + L"y" + tail},
      {head + pair + std::wstring(5000, L'm') + pair + tail, head + L"..." + tail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arc7z::printablePath(c.path), c.shown) << c.path.size();
  }
}

}  // namespace
