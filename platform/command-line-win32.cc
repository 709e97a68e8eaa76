/*
 * Joins UTF-8 arguments into one Windows command line, quoting each word so that the child's
 * runtime splits it back exactly.
 */
#include "platform/command-line-win32.h"

#include "platform/encoding.h"

namespace platform {
namespace {

void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  // An empty word is quoted too, else it would vanish between the spaces.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: a\"b becomes a\\\"b, its one backslash doubled plus
    // one escaping the quote.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Trailing backslashes are doubled because the closing quote follows them.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring WindowsCommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Utf8ToWide(argument));
  }
  return line;
}

}  // namespace platform
