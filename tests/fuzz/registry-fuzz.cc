// The registry's root file as anything may have left it. A file that does not read is never
// overwritten; one that reads takes a new key and value and is written back whole, and what is
// written reads back to the same file again (nothing the reader took is lost or changed by the
// writer). The value written, taken from the input, comes back exactly.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz-check.h"
#include "platform/registry.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp-dir.h"

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

constexpr char kProbeKey[] = "Software\\Corvela\\Fuzz";

// The registry folder of this run, never the user's own.
const std::filesystem::path& RootFile() {
  static const testing_support::TempDir folder;
  static const std::filesystem::path file = [] {
    testing_support::SetEnvironment("CVL_REGISTRY_DIR", folder.path().string());
    return folder.path() / "HKEY_CURRENT_USER.reg";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  testing_support::WriteFile(RootFile(), input);

  const auto key = RegistryKey::Create(RegistryRoot::CurrentUser, kProbeKey);
  if (!key) {
    fuzz::Expect(testing_support::ReadFile(RootFile()) == input, "a root file that does not read is left as it is");
    return 0;
  }
  const std::string name(input.substr(0, 16));
  const std::string text(input);
  fuzz::Expect(key->SetString(name, text), "a key just made takes a value");
  const std::string written = testing_support::ReadFile(RootFile());
  fuzz::Expect(key->GetString(name) == text, "a string value comes back exactly");

  fuzz::Expect(key->SetString(name, text), "a key takes a value again");
  fuzz::Expect(testing_support::ReadFile(RootFile()) == written, "a written root file reads back to itself");

  if (platform::DeleteRegistryKey(RegistryRoot::CurrentUser, kProbeKey)) {
    fuzz::Expect(!RegistryKey::Open(RegistryRoot::CurrentUser, kProbeKey), "a deleted key is gone");
  }
  return 0;
}
