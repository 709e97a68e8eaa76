/*
 * Writes the emulation value under HKEY_LOCAL_MACHINE. The key is opened first and created only
 * when that fails, so an existing key is reused.
 */
#include "app/browser-emulation.h"

#include "platform/registry.h"

namespace app {

bool WriteBrowserEmulationValue() {
  using platform::RegistryKey;
  using platform::RegistryRoot;
  auto key = RegistryKey::Open(RegistryRoot::kLocalMachine, kBrowserEmulationKey);
  if (!key) key = RegistryKey::Create(RegistryRoot::kLocalMachine, kBrowserEmulationKey);
  return key && key->SetDword(kBrowserEmulationValueName, kBrowserEmulationMode);
}

}  // namespace app
