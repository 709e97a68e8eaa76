#include <windows.h>

#include "platform/held-files.h"

namespace platform {

// A file open without FILE_SHARE_DELETE answers a sharing violation; one deleted while another
// handle keeps it open, or an executable the system has mapped, answers access denied. A
// read-only file answers access denied too, but the file calls clear that attribute themselves
// before the answer gets here; a folder the user may not write to answers it as well, and then
// costs the wait before the same failure.
bool IsHeldByAnotherProgram(int code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

}  // namespace platform
