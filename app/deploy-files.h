#pragma once
// What the steps of the first-run deployment (CKRNLaunchApp::DeployFiles) share.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "res/resource-ids.h"

namespace app {

// True when anything is at `path`, a dangling link included: it is not deployment's to replace.
// A path whose state cannot be read counts as free.
bool IsPathTaken(const std::string& path);

// Writes the embedded resource (type, id) to `path`, replacing what is there. True when every
// byte was written. The bytes go to a temporary file beside `path` that is renamed into place
// only when complete, so a failed write never leaves a partial file that the next start would
// take for a deployed one. "EXE" resources become executable (0755). False, with `*error` filled,
// when the launcher does not carry the resource or the file cannot be written.
bool WriteResourceToFile(const std::wstring& path, std::uint16_t id, std::wstring_view type,
                         platform::Error* error = nullptr);

}  // namespace app
