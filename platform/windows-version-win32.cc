// The version check of the system's own version helpers.
#include "platform/windows-version.h"

#include <windows.h>

namespace platform {

// Fills only the three fields the comparison uses and checks each with greater-or-equal; the
// system compares them in order, so asking for 6.1 SP1 on 10.0 SP0 passes because the major is
// higher.
bool WindowsVersionAtLeast(int major, int minor, int servicePackMajor) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = static_cast<DWORD>(major);
  info.dwMinorVersion = static_cast<DWORD>(minor);
  info.wServicePackMajor = static_cast<WORD>(servicePackMajor);
  DWORDLONG mask = 0;
  mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = ::VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return ::VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

}  // namespace platform
