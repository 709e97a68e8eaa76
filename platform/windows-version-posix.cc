#include "platform/windows-version.h"

namespace platform {

// There is no Windows version here.
bool WindowsVersionAtLeast(int, int, int) { return false; }

}  // namespace platform
