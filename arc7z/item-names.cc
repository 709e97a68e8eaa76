/*
 * Checks and reshapes archive item names by splitting them at every item-name separator. It tests
 * each component for Windows-unsafe forms, or builds a relative path that never climbs out of the
 * output folder. It checks that UTF-16 units pair up into exact characters, and escapes control
 * characters and lone surrogates for messages, cutting long paths in the middle.
 */
#include "arc7z/item-names.h"

#include <cstdint>

#include "platform/file-names.h"

namespace arc7z {
namespace {

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Only a 4-byte wchar_t can hold more than Unicode has.
bool isBeyondUnicode(wchar_t c) {
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wchar_t code unit, not a char
  const std::uint32_t value = static_cast<std::uint32_t>(c);
  return value > 0x10FFFF;
}
bool isControl(unsigned long c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

template <class Char>
void appendEscape(std::basic_string<Char>& out, unsigned long c) {
  switch (c) {
    case '\n':
      out += static_cast<Char>('\\');
      out += static_cast<Char>('n');
      return;
    case '\r':
      out += static_cast<Char>('\\');
      out += static_cast<Char>('r');
      return;
    case '\t':
      out += static_cast<Char>('\\');
      out += static_cast<Char>('t');
      return;
    default: break;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int digits = c > 0xFF ? 4 : 2;
  out += static_cast<Char>('\\');
  out += static_cast<Char>(digits == 4 ? 'u' : 'x');
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += static_cast<Char>(kHex[(c >> shift) & 0xF]);
  }
}

}  // namespace

bool isUnsafeOnWindows(std::wstring_view name) {
  if (!name.empty() && isItemNameSeparator(name.front())) return true;
  std::size_t start = 0;
  // Runs until start passes the end, so the component after a trailing separator is checked too,
  // even when it is empty. "." and ".." are skipped here and left to relativeItemPath, which drops
  // or refuses them.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isItemNameSeparator(name[end])) ++end;
    const std::wstring_view component = name.substr(start, end - start);
    if (component.find(L':') != std::wstring_view::npos) return true;
    if (component != L"." && component != L".." && platform::IsNameWindowsReserves(component)) return true;
    start = end + 1;
  }
  return false;
}

std::wstring packageItemName(std::wstring_view pluginName) {
  std::wstring name(pluginName);
  for (wchar_t& c : name) {
    if (c == kPluginBackslash) c = L'\\';
  }
  return name;
}

std::optional<std::wstring> relativeItemPath(std::wstring_view name) {
  if (!name.empty() && isItemNameSeparator(name.front())) return std::nullopt;
  std::wstring relative;
  std::size_t start = 0;
  // Example: "a//./b/" splits into "a", "", ".", "b" and "", and gives "a/b". An empty name gives
  // "", and ".." in any position gives nothing.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isItemNameSeparator(name[end])) ++end;
    const std::wstring_view component = name.substr(start, end - start);
    if (component == L"..") return std::nullopt;
    if (!component.empty() && component != L".") {
      if (!relative.empty()) relative += L'/';
      relative += component;
    }
    start = end + 1;
  }
  return relative;
}

bool convertsExactly(std::wstring_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (c == L'\0' || isBeyondUnicode(c) || isLowSurrogate(c)) return false;
    if (isHighSurrogate(c)) {
      // A high surrogate passes only with a low one right after it, and the pair is skipped
      // together; a low one reached alone fails.
      if (i + 1 == name.size() || !isLowSurrogate(name[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

std::wstring printableName(std::wstring_view name) {
  std::wstring out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wchar_t code unit, not a char
    const auto value = static_cast<unsigned long>(c);
    if (isHighSurrogate(c) && i + 1 < name.size() && isLowSurrogate(name[i + 1])) {
      out += c;
      out += name[++i];
    } else if (isControl(value) || isHighSurrogate(c) || isLowSurrogate(c)) {
      appendEscape(out, value);
    } else {
      out += c;
    }
  }
  return out;
}

std::wstring printablePath(std::wstring_view path) {
  constexpr std::size_t kShownAtEachEnd = 500;
  if (path.size() <= 2 * kShownAtEachEnd) return printableName(path);
  // A surrogate pair stays whole or goes whole.
  std::size_t headEnd = kShownAtEachEnd, tailStart = path.size() - kShownAtEachEnd;
  // Example: for 1200 units the head covers 0 to 499 and the tail starts at 700. A high surrogate
  // at 499 or a low one at 700 moves that end by one, so the lone half goes into the left-out
  // middle.
  if (isHighSurrogate(path[headEnd - 1])) --headEnd;
  if (isLowSurrogate(path[tailStart])) ++tailStart;
  return printableName(path.substr(0, headEnd)) + L"..." + printableName(path.substr(tailStart));
}

}  // namespace arc7z
