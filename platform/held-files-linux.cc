#include <cerrno>

#include "platform/held-files.h"

namespace platform {

// A local file system never refuses a rename or an unlink for an open file; EBUSY there is a
// mount point, which no wait changes, and costs the wait before the same failure. EACCES and
// EPERM are permissions here, not another program's hold.
bool IsHeldByAnotherProgram(int code) { return code == EBUSY || code == ETXTBSY; }

}  // namespace platform
