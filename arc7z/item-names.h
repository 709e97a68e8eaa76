#pragma once
// Item names as they may be used: on disk only when they convert to a file name without loss,
// by one rule on every system for where they go (both separators make folders, nothing leaves the
// output folder), and in error texts only with their control characters escaped, so that no name
// can end a line and forge the next one.
#include <optional>
#include <string>
#include <string_view>

namespace arc7z {

// False for a name holding what has no exact file-name form: a NUL, a lone UTF-16 surrogate or
// a value beyond Unicode. The plug-in hands out UTF-16 code units; a surrogate pair is exact.
bool convertsExactly(std::wstring_view name);

// True for a name Windows would not take as a plain file below the output folder: a drive
// ("C:x"), a server share ("\\server"), a rooted path, a ':' stream ("a.txt:s"), a device ("NUL",
// "com1.txt") or a component that Windows shortens by its trailing dots or spaces ("a.", ".. ").
// Extraction refuses such names on Windows (kWindowsFileNames).
bool isUnsafeOnWindows(std::wstring_view name);
#if defined(_WIN32)
inline constexpr bool kWindowsFileNames = true;
#else
inline constexpr bool kWindowsFileNames = false;
#endif

// What the plug-in built for Windows hands out for a '\' that the package holds inside an item
// name (its own '\' stands for the '/' between folders); built for Linux, it hands out the '\'
// itself. A package means the same by either, so the name is read the same on both systems.
inline constexpr wchar_t kPluginBackslash = 0xF05C;

// Whether `c` separates the components of an item name: '/' and '\' both do, whatever system
// made the archive (unlike the folder separators of this system's paths), and so does the
// plug-in's kPluginBackslash, which stands for a '\'.
constexpr bool isItemNameSeparator(wchar_t c) { return c == L'/' || c == L'\\' || c == kPluginBackslash; }

// The name as the package holds it: each kPluginBackslash back to '\'. For the texts that show it.
std::wstring packageItemName(std::wstring_view pluginName);

// Where an item goes below the output folder: the components of `name`, split at every
// isItemNameSeparator, joined by '/', without empty and "." ones ("" for the folder itself).
// Nothing for a name that would leave the folder: one that begins with a separator (a root, or a
// share as "\\server") or holds a ".." component. Names that Windows alone would take elsewhere
// are isUnsafeOnWindows' to refuse.
std::optional<std::wstring> relativeItemPath(std::wstring_view name);

// Control characters as "\n", "\r", "\t" or "\xHH", lone surrogates as "\uHHHH"; the rest as is.
std::wstring printableName(std::wstring_view name);
// The same for a path on disk, with its middle left out ("...") beyond a thousand characters: a
// text that names it stays readable, and what follows it (the system's reason) stays within a
// log line.
std::wstring printablePath(std::wstring_view path);

}  // namespace arc7z
