#include "platform/process-priority.h"

namespace platform {

// Real-time scheduling needs privileges an ordinary user lacks, and the program that asks ends
// within moments anyway: nothing to gain here.
void RaiseToHighestPriority() {}

}  // namespace platform
