#pragma once
// What the download configuration may say of the package, so that only the publisher's bytes
// are unpacked. Without either, the archive's own checks decide.
#include <cstdint>
#include <optional>
#include <string>

namespace install {

struct PackageCheck {
  std::optional<std::uint64_t> size;  // "packageSize", bytes
  std::string sha256;                 // "packageSha256" in lower case; empty when not given
};

}  // namespace install
