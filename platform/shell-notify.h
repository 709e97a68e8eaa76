#pragma once
// Telling the desktop shell that what it shows has changed, so that it does not wait for its
// next scan: its views of file associations and of files that are going away.
#include <string>

namespace platform {

// File associations, and the icons that hang on them, may have changed.
void NotifyShellAssociationsChanged();

// The file at `path` (absolute) is being deleted.
void NotifyShellFileDeleted(const std::string& path);

}  // namespace platform
