/*
 * Registry and shortcut helpers for Windows tests. KeptRegistryKey notes, when built, either the
 * shallowest key of its path that is missing or, when the whole path exists, that key's values;
 * its destructor deletes the tree from the missing key down or puts back exactly the saved values.
 * ValueWritesDenied swaps a key's DACL for one that denies value writes to everyone, and puts the
 * saved DACL back when it ends. ReadShellLink loads a shortcut through COM for its target and
 * working folder. Each registry open, create and delete here adds the 32-bit view.
 */
#include "support/win32-session.h"

#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shobjidl.h>

#include "platform/encoding.h"
#include "util/com-ptr.h"

namespace testing_win32 {
namespace {

// Used on both saving and restoring, so both address the same view of a key.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Any root other than kLocalMachine maps to HKEY_CURRENT_USER.
HKEY RootKey(platform::RegistryRoot root) {
  return root == platform::RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | kView, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

// Buffers are sized from the key's longest name in characters, without the terminator (hence +1),
// and its longest data in bytes. A value that cannot be read is skipped rather than ending the
// list. A failed query gives an empty list.
std::vector<RegistryValue> ReadValues(HKEY key) {
  std::vector<RegistryValue> values;
  DWORD count = 0, longestName = 0, longestData = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                         nullptr, nullptr) != ERROR_SUCCESS) {
    return values;
  }
  for (DWORD index = 0; index < count; ++index) {
    std::wstring name(longestName + 1, L'\0');
    std::string data(longestData, '\0');
    DWORD nameLength = longestName + 1, dataSize = longestData, type = 0;
    if (::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                        &dataSize) != ERROR_SUCCESS) {
      continue;
    }
    // RegEnumValueW has set nameLength to the characters without the terminator and dataSize to
    // the bytes written.
    name.resize(nameLength);
    data.resize(dataSize);
    values.push_back(RegistryValue{name, type, data});
  }
  return values;
}

}  // namespace

KeptRegistryKey::KeptRegistryKey(platform::RegistryRoot root, const std::string& path)
    : root_(root), path_(platform::Utf8ToWide(path)) {
  const HKEY rootKey = RootKey(root_);
  // Tests each prefix in turn: for "A\B\C" it tests "A", then "A\B", then "A\B\C". The last comes
  // when find returns npos and substr takes the whole path.
  for (std::size_t end = path_.find(L'\\');; end = path_.find(L'\\', end + 1)) {
    const std::wstring key = path_.substr(0, end);
    if (!KeyExists(rootKey, key)) {
      // No values are read in this case.
      firstMissing_ = key;
      return;
    }
    if (end == std::wstring::npos) break;
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(rootKey, path_.c_str(), 0, KEY_QUERY_VALUE | kView, &key) == ERROR_SUCCESS) {
    values_ = ReadValues(key);
    ::RegCloseKey(key);
  }
}

KeptRegistryKey::~KeptRegistryKey() {
  const HKEY rootKey = RootKey(root_);
  HKEY key = nullptr;
  // RegDeleteTreeW with no subkey removes the key's subkeys and values but leaves the key itself,
  // so RegDeleteKeyExW then removes it.
  if (!firstMissing_.empty()) {
    if (::RegOpenKeyExW(rootKey, firstMissing_.c_str(), 0, KEY_ALL_ACCESS | kView, &key) == ERROR_SUCCESS) {
      ::RegDeleteTreeW(key, nullptr);
      ::RegCloseKey(key);
    }
    ::RegDeleteKeyExW(rootKey, firstMissing_.c_str(), kView, 0);
    return;
  }
  // Created in case the test removed the key.
  if (::RegCreateKeyExW(rootKey, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | kView, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  // All values are listed before any is deleted, so deleting cannot shift the indices being
  // enumerated. Only values are put back; subkeys are left as they are.
  for (const RegistryValue& now : ReadValues(key)) ::RegDeleteValueW(key, now.name.c_str());
  for (const RegistryValue& was : values_) {
    ::RegSetValueExW(key, was.name.c_str(), 0, was.type, reinterpret_cast<const BYTE*>(was.data.data()),
                     static_cast<DWORD>(was.data.size()));
  }
  ::RegCloseKey(key);
}

ValueWritesDenied::ValueWritesDenied(platform::RegistryRoot root, const std::string& path)
    : root_(root), path_(platform::Utf8ToWide(path)) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(RootKey(root_), path_.c_str(), 0, READ_CONTROL | WRITE_DAC | kView, &key) != ERROR_SUCCESS) {
    return;
  }
  DWORD size = 0;
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::string saved(size, '\0');
  PSECURITY_DESCRIPTOR denying = nullptr;
  // Everyone may do all but set values (0x2, KEY_SET_VALUE); a denial comes first and binds
  // administrators too.
  if (size > 0 && ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, saved.data(), &size) == ERROR_SUCCESS &&
      ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x2;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &denying,
                                                             nullptr) &&
      ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, denying) == ERROR_SUCCESS) {
    // saved_ stays empty unless the denial was applied, so the destructor restores only a DACL it
    // replaced.
    saved_ = std::move(saved);
  }
  if (denying != nullptr) ::LocalFree(denying);
  ::RegCloseKey(key);
}

ValueWritesDenied::~ValueWritesDenied() {
  HKEY key = nullptr;
  if (saved_.empty() || ::RegOpenKeyExW(RootKey(root_), path_.c_str(), 0, WRITE_DAC | kView, &key) != ERROR_SUCCESS) {
    return;
  }
  ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data());
  ::RegCloseKey(key);
}

std::optional<ShellLink> ReadShellLink(const std::filesystem::path& file) {
  std::optional<ShellLink> result;
  // A thread already in an STA gets S_FALSE, which succeeds and is balanced by the CoUninitialize
  // below. A thread in the other apartment model fails here and gets nullopt.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return result;
  {
    util::ComPtr<IShellLinkW> link;
    util::ComPtr<IPersistFile> persist;
    wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {};
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(link.put()))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(persist.put()))) &&
        SUCCEEDED(persist->Load(file.wstring().c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) {
      // Reached only if every step succeeds; otherwise the result stays nullopt.
      result = ShellLink{target, folder};
    }
  }  // both references go before COM does
  ::CoUninitialize();
  return result;
}

}  // namespace testing_win32
