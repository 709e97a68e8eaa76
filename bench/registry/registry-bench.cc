// Time of the registry store's operations against the size of the root they work on.
//
//   registry_bench
//
// Writes roots of 5,000 to 30,000 keys (the last just under the 1 MiB a root may hold) into a
// temporary folder and times, for each, opening its last key, writing a value into it (which
// rewrites the root) and reading the value back; then the refusal of a 50 MiB root. Goal: each
// figure grows in proportion to the root's size, the largest stays within a few tens of
// milliseconds, and the refusal takes no time to speak of.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("cvl-registry-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  ::setenv("CVL_REGISTRY_DIR", folder.c_str(), 1);
  std::printf("%8s %10s %10s %10s %10s\n", "keys", "bytes", "open ms", "write ms", "read ms");
  for (int keys = 5000; keys <= 30000; keys += 5000) {
    std::string text;
    for (int n = 0; n < keys; ++n) text += "[K" + std::to_string(n) + "]\n\"v\"=dword:00000001\n";
    std::ofstream(folder / "HKEY_CURRENT_USER.reg", std::ios::binary | std::ios::trunc) << text;
    const std::string last = "K" + std::to_string(keys - 1);

    auto start = Clock::now();
    const auto key = platform::RegistryKey::Open(platform::RegistryRoot::kCurrentUser, last);
    const double open = MillisecondsSince(start);
    start = Clock::now();
    const bool written = key && key->SetDword("w", 7);
    const double write = MillisecondsSince(start);
    start = Clock::now();
    const bool read = key && key->GetDword("w") == 7u;
    const double reading = MillisecondsSince(start);
    if (!written || !read) {
      std::fprintf(stderr, "the root of %d keys was not read and written back\n", keys);
      return 1;
    }
    std::printf("%8d %10zu %10.1f %10.1f %10.1f\n", keys, text.size(), open, write, reading);
  }
  std::ofstream(folder / "HKEY_CURRENT_USER.reg", std::ios::binary | std::ios::trunc) << std::string(50 << 20, ';');
  const auto start = Clock::now();
  const bool refused = !platform::RegistryKey::Open(platform::RegistryRoot::kCurrentUser, "K0");
  std::printf("a root of 50 MiB %s in %.1f ms\n", refused ? "refused" : "READ", MillisecondsSince(start));
  fs::remove_all(folder);
}
