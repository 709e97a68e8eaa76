#pragma once
// Writing a whole file so that readers see either the old file or the complete new one, never a
// partial one: the bytes go to a temporary file beside the target, which is renamed over it.
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Who may do what with the written file, before the umask takes its part.
enum class FileAccess {
  kOwnerOnly,   // read and written by its owner alone
  kPlain,       // written by its owner, read by everyone
  kExecutable,  // a plain file that can also be run
};

// Writes `bytes` to `path` with the permissions of `access`. False, with `*error` filled from the
// first step that failed, when any step fails; the target is then left as it was and no temporary
// file remains. What errno or GetLastError() hold afterwards is not part of the result: the
// clean-up after a failure may have changed them.
bool WriteFileAtomically(const std::string& path, std::span<const unsigned char> bytes, FileAccess access,
                         Error* error = nullptr);
bool WriteFileAtomically(const std::string& path, std::string_view text, FileAccess access, Error* error = nullptr);

}  // namespace platform
