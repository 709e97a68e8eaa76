#pragma once
// The download configuration as a received body gives it, read apart from the transfer, so that
// any body can be checked without a server.
#include <cstdint>
#include <optional>
#include <string>

#include "install/package-check.h"

namespace app {

struct DownloadConfig {
  std::string gameDir;                  // "path"
  std::string packageUrl;               // "gamePath"
  std::string packageFile;              // "./cvl/" + "packageName"
  install::PackageCheck check;          // "packageSize", "packageSha256"
  std::optional<std::uint64_t> serial;  // "serial", which orders signed configurations
};

// Empty when a signed configuration says all it must: a serial and the package's size and
// digest (a signature over a configuration that does not pin its package protects nothing).
std::string MissingSignedMember(const DownloadConfig& config);

// `body` is the received blocks, each followed by a line end. Nothing, with the reason in
// `failure`, when it is not a configuration the launcher can use; never throws.
std::optional<DownloadConfig> ReadDownloadConfig(std::string body, std::string& failure);

}  // namespace app
