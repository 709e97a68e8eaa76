/*
 * Derives the process name from the executable path by dropping the folder and the last extension.
 */
#include "platform/process.h"

#include <algorithm>

#include "platform/file-names.h"

namespace platform {

std::string ProcessNameFromPath(const std::string& path) {
  const auto afterSlash = std::find_if(path.rbegin(), path.rend(), [](char c) { return IsFolderSeparator(c); }).base();
  std::string name(afterSlash, path.end());
  const size_t dot = name.find_last_of('.');
  // "/opt/app/launcher.bin" gives "launcher"; "/opt/.hidden" leaves nothing, so "process".
  if (dot != std::string::npos) name.erase(dot);
  return name.empty() ? "process" : name;
}

std::string ProcessName() { return ProcessNameFromPath(ExecutablePath()); }

}  // namespace platform
