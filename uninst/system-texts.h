#pragma once
// What the uninstaller says and leaves behind differently on each system: the delete script
// that the system's shell runs, and the usage, which names that script and the files it deletes.
#include <string>

#include "platform/atomic-write.h"

namespace uninst {

struct DeleteScript {
  std::string text;             // the bytes to write, line ends included
  platform::FileAccess access;  // a POSIX script must be executable; a batch file need not
};

// The delete script for the current user's desktop, as this system's shell reads it.
DeleteScript SystemDeleteScript();

extern const char kUsage[];

}  // namespace uninst
