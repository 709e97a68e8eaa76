#pragma once
// The install that unpacks while the package downloads, where the server serves ranges.
#include <optional>

#include "install/install-worker.h"

namespace install {

// After the download's start has been told: installs the game, unpacking into a staging folder
// inside the game folder while the body arrives and moving the items into place only once the
// whole package has arrived and passed its checks. Nothing, with nothing shown to the player
// and no event reported, when the server cannot serve the package so (no ranges, no validator,
// no length, a header region too large to hold): the caller downloads first, then unpacks.
std::optional<bool> InstallOverlapped(const InstallPackage& package, const InstallControls& controls);

}  // namespace install
