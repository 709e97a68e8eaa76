#pragma once
// The download configuration as a received body gives it, read apart from the transfer, so that
// any body can be checked without a server.
#include <optional>
#include <string>

#include "install/package-check.h"

namespace app {

struct DownloadConfig {
  std::string gameDir;          // "path"
  std::string packageUrl;       // "gamePath"
  std::string packageFile;      // "./cvl/" + "packageName"
  install::PackageCheck check;  // "packageSize", "packageSha256"
};

// `body` is the received blocks, each followed by a line end. Nothing, with the reason in
// `failure`, when it is not a configuration the launcher can use; never throws.
std::optional<DownloadConfig> ReadDownloadConfig(std::string body, std::string& failure);

}  // namespace app
