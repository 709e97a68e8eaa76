#pragma once
// What the launcher's tests set aside, change and read back in the Windows session, whose
// registry and shell are the system's own: registry keys, put back as they were, a key's refusal
// to be written, and the shell links that deployment saves. No windows.h here: its macros
// would rename names in the tests that include this.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace testing_win32 {

// One value of a key as the registry holds it: its type and its bytes.
struct RegistryValue {
  std::wstring name;
  unsigned long type;
  std::string data;
};

// A key in the registry's 32-bit view, the one the launcher uses, with its values as they were
// when this was made. When this ends they are put back: the values rewritten with their types
// and those added meanwhile removed, or, for a key that was not there, the outermost key made on
// the way to it removed with all that was put in it.
class KeptRegistryKey {
 public:
  KeptRegistryKey(platform::RegistryRoot root, const std::string& path);
  ~KeptRegistryKey();
  KeptRegistryKey(const KeptRegistryKey&) = delete;
  KeptRegistryKey& operator=(const KeptRegistryKey&) = delete;

 private:
  platform::RegistryRoot root_;
  std::wstring path_;
  std::wstring firstMissing_;  // empty when the key was there
  std::vector<RegistryValue> values_;
};

// Refuses the writing of values to a key, to everyone, for as long as this lives: what a user
// without administrator rights meets in HKEY_LOCAL_MACHINE. The key's own security comes back
// when this ends.
class ValueWritesDenied {
 public:
  ValueWritesDenied(platform::RegistryRoot root, const std::string& path);
  ~ValueWritesDenied();
  ValueWritesDenied(const ValueWritesDenied&) = delete;
  ValueWritesDenied& operator=(const ValueWritesDenied&) = delete;

  // False when the key's security could not be changed.
  bool denied() const { return !saved_.empty(); }

 private:
  platform::RegistryRoot root_;
  std::wstring path_;
  std::string saved_;  // the key's discretionary access list as it was, self-relative
};

struct ShellLink {
  std::filesystem::path target;
  std::filesystem::path workingDirectory;
};

// What the shell reads from the .lnk file at `file`; nothing when it cannot read one there.
std::optional<ShellLink> ReadShellLink(const std::filesystem::path& file);

}  // namespace testing_win32
