#pragma once
// Scheduling priority of the running process.

namespace platform {

// Puts the process and the calling thread at the highest priority the system grants, so that a
// program about to end is not kept waiting behind others while a helper it started waits for it.
void RaiseToHighestPriority();

}  // namespace platform
