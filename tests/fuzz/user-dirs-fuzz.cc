// user-dirs.dirs as the user's desktop session may have written it. The desktop folder read from
// it is an absolute path below the root or $HOME (the only two forms the file may use), holds no
// NUL that would cut it short when a file is made there, and a file without the entry gives none.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz-check.h"
#include "platform/desktop.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp-dir.h"

namespace {

constexpr char kHome[] = "/home/player";

// The configuration folder of this run, never the user's own.
const std::filesystem::path& UserDirsFile() {
  static const testing_support::TempDir folder;
  static const std::filesystem::path file = [] {
    testing_support::SetEnvironment("XDG_CONFIG_HOME", folder.path().string());
    testing_support::SetEnvironment("HOME", kHome);
    return folder.path() / "user-dirs.dirs";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  testing_support::WriteFile(UserDirsFile(), input);

  const std::optional<std::string> desktop = platform::ReadDesktopDirectory();
  if (input.find("XDG_DESKTOP_DIR") == std::string_view::npos) {
    fuzz::Expect(!desktop, "a file without the entry names no desktop folder");
  }
  if (!desktop) return 0;
  fuzz::Expect(desktop->starts_with('/'), "the desktop folder is an absolute path");
  fuzz::Expect(desktop->find('\0') == std::string::npos, "the desktop folder holds no NUL");
  fuzz::Expect(desktop->find('\n') == std::string::npos, "the desktop folder is one line");
  fuzz::Expect(platform::DesktopDirectory() == *desktop, "the desktop folder is the one the file names");
  return 0;
}
