/*
 * Decides whether one path component is a name Windows treats specially: either it ends in a dot
 * or space, or its stem, cut and upper-cased, matches a device name.
 */
#include "platform/file-names.h"

#include <string>

namespace platform {
namespace {

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsDeviceName(std::wstring_view name) {
  // "nul.txt" and "con:" name the device as "nul" and "con" do.
  std::wstring_view stem = name.substr(0, name.find_first_of(L".:"));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  std::wstring upper;
  for (const wchar_t c : stem) upper += Upper(c);
  if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL") return true;
  if (upper.size() != 4 || (upper.compare(0, 3, L"COM") != 0 && upper.compare(0, 3, L"LPT") != 0)) return false;
  const wchar_t digit = upper[3];
  return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

}  // namespace

// An empty name is neither: its last character is never read, and its empty stem matches no
// device.
bool IsNameWindowsReserves(std::wstring_view name) {
  return (!name.empty() && (name.back() == L'.' || name.back() == L' ')) || IsDeviceName(name);
}

}  // namespace platform
