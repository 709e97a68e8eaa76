#pragma once
// The sandbox of the tests that run the launcher's start-up and deployment. On Linux a
// testing_sandbox::Sandbox holds all they touch: files, the registry (files in its folder) and
// the desktop ($HOME/Desktop). On Windows the registry and the desktop folder are the session's:
// for its lifetime this one points the shell's desktop at its home's Desktop and takes away the
// key that start-up writes, and when it ends it puts both back as they were.
#include <filesystem>
#include <stdexcept>

#include "support/sandbox.h"

#if defined(_WIN32)
#include <memory>
#include <vector>

#include "app/browser-emulation.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/win32-session.h"
#endif

namespace testing_sandbox {

class LauncherSandbox : public Sandbox {
 public:
  LauncherSandbox() {
    // Windows' shell gives no desktop folder that is not there; the launcher would then take the
    // profile's own.
    std::filesystem::create_directories(desktop());
#if defined(_WIN32)
    using platform::RegistryRoot;
    kept_.push_back(std::make_unique<testing_win32::KeptRegistryKey>(RegistryRoot::kCurrentUser, kShellFolders));
    kept_.push_back(
        std::make_unique<testing_win32::KeptRegistryKey>(RegistryRoot::kLocalMachine, app::kBrowserEmulationKey));
    // Start-up finds no value, as on a machine it never ran on.
    platform::DeleteRegistryKey(RegistryRoot::kLocalMachine, app::kBrowserEmulationKey);
    auto folders = platform::RegistryKey::Create(RegistryRoot::kCurrentUser, kShellFolders);
    if (!folders || !folders->SetString("Desktop", platform::WideToUtf8(desktop().wstring()))) {
      throw std::runtime_error("the desktop folder cannot be pointed at the sandbox");
    }
#endif
  }

  std::filesystem::path desktop() const { return home() / "Desktop"; }

 private:
#if defined(_WIN32)
  static constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  // Put back before the sandbox's folder goes.
  std::vector<std::unique_ptr<testing_win32::KeptRegistryKey>> kept_;
#endif
};

}  // namespace testing_sandbox
