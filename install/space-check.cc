#include "install/space-check.h"

#include <cstdio>

#include "platform/file-names.h"
#include "platform/file.h"

namespace install {
namespace {

// The file system that holds `path`, or would hold it when made: measured at its nearest
// existing folder, as the free space is.
std::optional<std::uint64_t> DeviceOf(std::string path) {
  for (;;) {
    if (const auto status = platform::StatusOf(path.empty() ? "." : path, platform::LinkPolicy::kFollow)) {
      return status->device;
    }
    while (!path.empty() && platform::IsFolderSeparator(path.back())) path.pop_back();
    const auto cut = path.find_last_of("/\\");
    if (path.empty() || path == "." || cut == std::string::npos) {
      if (path.empty() || path == ".") return std::nullopt;
      path = ".";
    } else {
      path.erase(cut == 0 ? 1 : cut);
      if (cut == 0 && path == "/") return std::nullopt;
    }
  }
}

// In the units the system's own file windows count (2^30 bytes a gigabyte), with one decimal:
// gigabytes from one up, megabytes below.
std::string SizeText(std::uint64_t bytes, bool roundUp) {
  const bool large = bytes >= (std::uint64_t{1} << 30);
  const std::uint64_t tenth = (std::uint64_t{1} << (large ? 30 : 20)) / 10;
  const std::uint64_t tenths = roundUp ? bytes / tenth + (bytes % tenth != 0 ? 1 : 0) : bytes / tenth;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (large ? " GB" : " MB");
}

}  // namespace

std::optional<DiskShortfall> FindDiskShortfall(const InstallPackage& package, std::uint64_t toDownload,
                                               std::uint64_t unpacked) {
  const auto packageSpace = platform::FreeSpaceFor(package.file);
  const auto gameSpace = platform::FreeSpaceFor(package.gameDir);
  if (!packageSpace || !gameSpace) return std::nullopt;
  const auto packageDevice = DeviceOf(package.file);
  if (packageDevice && packageDevice == DeviceOf(package.gameDir)) {
    // Added without wrapping: the unpacked size is the package's word.
    const std::uint64_t needed = unpacked > UINT64_MAX - toDownload ? UINT64_MAX : toDownload + unpacked;
    if (needed > *packageSpace) return DiskShortfall{needed, *packageSpace};
    return std::nullopt;
  }
  if (toDownload > *packageSpace) return DiskShortfall{toDownload, *packageSpace};
  if (unpacked > *gameSpace) return DiskShortfall{unpacked, *gameSpace};
  return std::nullopt;
}

std::string NoSpaceText(const DiskShortfall& shortfall) {
  return "磁盘空间不足：还需 " + SizeText(shortfall.needed, true) + "，可用 " + SizeText(shortfall.available, false);
}

}  // namespace install
