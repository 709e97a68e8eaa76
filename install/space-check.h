#pragma once
// Whether the disks can hold what an install still has to write: the rest of the package and
// the unpacked game, known before the body downloads.
#include <cstdint>
#include <optional>
#include <string>

#include "install/install-worker.h"

namespace install {

struct DiskShortfall {
  std::uint64_t needed = 0;
  std::uint64_t available = 0;
};

// What is missing on the file system that cannot hold its part of `toDownload` bytes of the
// package file and `unpacked` bytes in the game folder (the two counted together where both lie
// on one file system); nothing when both fit, or when a file system cannot be asked.
std::optional<DiskShortfall> FindDiskShortfall(const InstallPackage& package, std::uint64_t toDownload,
                                               std::uint64_t unpacked);

// The player's box: "磁盘空间不足：还需 3.2 GB，可用 1.1 GB" (megabytes below a gigabyte); the need
// rounded up, the space down, so that a shortfall never reads as two equal sizes.
std::string NoSpaceText(const DiskShortfall& shortfall);

}  // namespace install
