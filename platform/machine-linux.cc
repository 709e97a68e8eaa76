/*
 * Reads the processor count from sysconf and the memory size from the MemTotal line of
 * /proc/meminfo.
 */
#include <unistd.h>

#include <cstdio>

#include "platform/machine.h"

namespace platform {

unsigned ProcessorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // An error (-1) or a count of zero reads as 1.
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

std::optional<std::uint64_t> PhysicalMemory() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
  if (meminfo == nullptr) return std::nullopt;
  std::optional<std::uint64_t> bytes;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) {
      // MemTotal is in KiB: 16318480 kB gives 16710123520 bytes.
      bytes = static_cast<std::uint64_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(meminfo);
  return bytes;
}

}  // namespace platform
