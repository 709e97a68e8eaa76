// The registry's root file as anything may have left it. A file that does not read is never
// overwritten; one that reads takes a new key and value and is written back whole, and what is
// written reads back to the same file again (nothing the reader took is lost or changed by the
// writer), with every key the file named. The value written, taken from the input, comes back
// exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The paths of the "[path]" lines, as a registry export writes its keys.
std::vector<std::string> KeyLines(std::string_view file) {
  std::vector<std::string> paths;
  for (std::size_t begin = 0; begin < file.size();) {
    const std::size_t end = std::min(file.find('\n', begin), file.size());
    std::string_view line = file.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[') paths.emplace_back(line.substr(1, line.size() - 2));
    begin = end + 1;
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  testing_support::WriteFile(RootFile(), input);

  const auto key = RegistryKey::Create(RegistryRoot::kCurrentUser, kProbeKey);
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
  // The file read, so each of its key lines named a key, which the rewritten file still holds.
  for (const std::string& path : KeyLines(input)) {
    fuzz::Expect(RegistryKey::Open(RegistryRoot::kCurrentUser, path).has_value(), "every key of the file is kept");
  }

  if (platform::DeleteRegistryKey(RegistryRoot::kCurrentUser, kProbeKey)) {
    fuzz::Expect(!RegistryKey::Open(RegistryRoot::kCurrentUser, kProbeKey), "a deleted key is gone");
  }
  return 0;
}
