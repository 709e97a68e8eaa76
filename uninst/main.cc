// The uninstaller: removes the launcher's installation from the folder it runs in. It asks
// nothing; its arguments are ignored, but for a single "--help", "-h" or "--version", which
// only print and delete nothing. In a folder that holds no installation it deletes nothing, says
// so in one line and ends with exit code 1.
#include <cstdio>
#include <string_view>

#include "platform/console.h"
#include "platform/dynamic-library.h"
#include "platform/file-names.h"
#include "platform/process.h"
#include "uninst/system-texts.h"
#include "uninst/uninstall.h"

namespace {

constexpr char kVersion[] = "uninst (Corvela uninstaller) " CVL_VERSION "\n";

// The text a lone "--help", "-h" or "--version" asks for; nothing for any other command line.
const char* InfoText(int argc, char** argv) {
  if (argc != 2) return nullptr;
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h") return uninst::kUsage;
  if (word == "--version") return kVersion;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything can load a library: the uninstaller runs elevated from the launcher's folder.
  platform::LoadSystemLibrariesFromSystemFolderOnly();
  if (const char* text = InfoText(argc, argv)) {
    platform::UseStarterConsole();
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!uninst::HoldsInstallation()) {
    platform::UseStarterConsole();
    std::fprintf(stderr, "uninst: %s holds no Corvela installation (neither %s nor cvl/): nothing deleted\n",
                 platform::CurrentDirectory().c_str(), platform::kLauncherFileName);
    return 1;
  }
  uninst::DeleteUninstallKey();
  uninst::WriteAndRunDeleteBatch();
}
