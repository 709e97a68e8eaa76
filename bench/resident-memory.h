#pragma once
// A figure of this process's memory from /proc/self/status, in KiB (-1 when it is not there):
// VmRSS for the resident set now, VmHWM for its peak since the last reset (writing 5 to
// /proc/self/clear_refs restarts the peak from the current size).
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

inline long StatusKib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return -1;
}

}  // namespace bench
