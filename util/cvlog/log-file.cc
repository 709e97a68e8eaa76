/*
 * Builds the folder and file name for a logger's log file from its path, the time the file is
 * opened and a running index, and creates the folder chain before the file is opened.
 */
#include "util/cvlog/log-file.h"

#include <cstdio>

#include "platform/file.h"

namespace cvlog {

std::string LogFolder(const std::string& path, bool monthDir, const platform::LocalTime& opened) {
  std::string folder = path;
  for (char& c : folder) {
    // Backslashes become slashes. The month folder is appended directly, which relies on the
    // trailing separator that SetPath adds.
    if (c == '\\') c = '/';
  }
  if (monthDir) {
    char month[32];
    std::snprintf(month, sizeof month, "%04d_%02d/", opened.year, opened.month);
    folder += month;
  }
  return folder;
}

std::string LogFileName(const std::string& processName, const std::string& loggerName,
                        const platform::LocalTime& opened, std::uint32_t index) {
  char stamp[64];
  // Process "svc", logger "Net" and index 3 give "svc_Net_" followed by year, month, day, hour and
  // minute, then "_003.log". An index above 999 only widens the field.
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d%02d%02d_%03u.log", opened.year, opened.month, opened.day,
                opened.hour, opened.minute, index);
  return processName + "_" + loggerName + stamp;
}

void MakeDirectories(const std::string& folder) {
  std::string path = folder;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A folder that cannot be made shows as the log file's failed open, which says so.
  platform::MakeFolderChain(path, platform::FolderAccess::kEveryone);
}

}  // namespace cvlog
