/*
 * Asks Windows for the processor count and the total physical memory.
 */
#include <windows.h>

#include "platform/machine.h"

namespace platform {

unsigned ProcessorCount() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
}

std::optional<std::uint64_t> PhysicalMemory() {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless dwLength holds the structure's size.
  status.dwLength = sizeof status;
  if (::GlobalMemoryStatusEx(&status) == FALSE) return std::nullopt;
  return static_cast<std::uint64_t>(status.ullTotalPhys);
}

}  // namespace platform
