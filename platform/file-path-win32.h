#pragma once
// Paths in the form that Windows' wide file calls take at any length. Without it the calls refuse
// a path of MAX_PATH (260) characters or more, which a Chinese player's install folder and a
// game's own deep folders pass together.
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The system's limit on a path in UTF-16 units, "\\?\" included.
inline constexpr std::size_t kLongestSystemPath = 32767;

// `path` (UTF-8) in the long form: made absolute against the current folder and normalised by
// GetFullPathNameW (no '/', no "." or ".." names), then "\\?\" before a drive's path and
// "\\?\UNC\" in place of a server path's "\\". A path in the long form already is taken as it is.
// The long form passes each name to the file system as it stands, where the short form takes a
// device name (CON, NUL, COM1, ...) for the device and cuts a trailing dot or space: such names
// are refused in either form, before any conversion, so that the long form never makes files the
// short one could not name. Nothing, with the thread's last error set, for an empty path
// (ERROR_PATH_NOT_FOUND), such a name (ERROR_INVALID_NAME) or a path longer than the system
// takes (ERROR_FILENAME_EXCED_RANGE).
std::optional<std::wstring> SystemPath(const std::string& path);

// The length of the root that begins a long-form path: "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t SystemPathRootLength(const std::wstring& systemPath);

}  // namespace platform
