#pragma once
// The version of Windows the program runs on, as the system's own version helpers compare it.

namespace platform {

// Whether the system is Windows `major`.`minor` with service pack `servicePackMajor`, or later;
// false on every other system. What Windows reports depends on the program's manifest: without a
// list of supported systems, Windows 8.1 and later answer as 6.2.
bool WindowsVersionAtLeast(int major, int minor, int servicePackMajor);

}  // namespace platform
