/*
 * Telemetry's version check, passed straight to the platform comparison.
 */
#include "platform/windows-version.h"
#include "telemetry/device-identity.h"

namespace telemetry {

bool IsVersionOrGreater(int major, int minor, int servicePackMajor) {
  return platform::WindowsVersionAtLeast(major, minor, servicePackMajor);
}

}  // namespace telemetry
