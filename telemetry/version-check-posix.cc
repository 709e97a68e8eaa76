#include "telemetry/device-identity.h"

namespace telemetry {

// There is no Windows version here.
bool IsVersionOrGreater(int, int, int) { return false; }

}  // namespace telemetry
