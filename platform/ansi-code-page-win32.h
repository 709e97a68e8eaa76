#pragma once
// Byte texts for programs that read them in the system's ANSI code page, as cmd.exe reads a batch
// file.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The UTF-8 `text` in the calling thread's ANSI code page; nothing when that code page cannot
// hold every character of it exactly (a near look-alike would name some other file).
std::optional<std::string> ToAnsiCodePage(std::string_view text);

}  // namespace platform
