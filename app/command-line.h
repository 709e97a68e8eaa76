#pragma once
// The launcher's raw command line: on Windows the system's own line after the program, elsewhere
// the process arguments after the program, joined so that the option parser's word splitting
// gives back the same words; and the two command lines that only ask about the program.
#include <string>
#include <string_view>

namespace app {

// argv[0] is the program and is left out. An argument holding a blank, a double quote or a
// backslash is wrapped in double quotes, each inner quote and backslash escaped by a backslash.
std::wstring JoinCommandLine(int argc, const char* const* argv);

// What follows the program in a Windows command line, as the C runtime hands it to WinMain: the
// program's word ends at the first blank or tab outside double quotes; the blanks and tabs after
// it are skipped.
std::wstring CommandLineAfterProgram(std::wstring_view line);

// What a command line of exactly one word asks: "--help" or "-h" the usage, "--version" the
// version. Any other command line is the launcher's own and is left to its option parser.
enum class InfoRequest { kNone, kUsage, kVersion };
InfoRequest ReadInfoRequest(int argc, const char* const* argv);

// The text printed for `request` (not none): the usage says what the launcher does, its options
// and where it writes; the version is the project's.
std::string InfoText(InfoRequest request);

}  // namespace app
