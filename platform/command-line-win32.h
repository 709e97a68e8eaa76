#pragma once
// The one string through which a Windows program hands a child its arguments: the child's C
// runtime splits it back.
#include <string>
#include <vector>

namespace platform {

// `argv` (UTF-8) as one command line that CommandLineToArgvW and the C runtime split into the
// same words: a word quoted when it holds a space, a tab or a quote (or is empty), its quotes
// escaped, and backslashes doubled only where a quote follows them.
std::wstring WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace platform
