#include "arc7z/item-names.h"

#include <gtest/gtest.h>

#include "platform/encoding.h"

namespace {

TEST(ItemNames, windowsRulesRefuseDrivesSharesStreamsAndDevices) {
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

TEST(ItemNames, printablePathLeavesOutTheMiddleOfALongPathKeepingPairsWhole) {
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
