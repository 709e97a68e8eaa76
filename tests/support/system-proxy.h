#pragma once
// The system's proxy setting for one test, where a player sets it: on Linux the proxy variables
// that GIO's resolver reads, on Windows the user's Internet Options in the registry (the
// connection settings that WinHTTP reads, and the values beside them that the Internet Options
// dialog writes). The setting before comes back when this ends.
#if defined(_WIN32)
#include <winsock2.h>
#include <windows.h>
#endif

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#if defined(_WIN32)
#include "support/win32-session.h"
#else
#include "support/environment.h"
#endif

namespace testing_support {

#if defined(_WIN32)
inline constexpr char kInternetSettingsKey[] = R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)";
inline constexpr char kConnectionsKey[] = R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections)";

// The connection settings as the Internet Options dialog saves them: a version, a counter and
// the flags, then the proxy, the bypass list and the script's URL, each as a length and its
// bytes, then the detection's fields (zero: never run).
enum ConnectionFlags : std::uint32_t { kDirect = 1, kNamedProxy = 2, kScript = 4, kAutoDetect = 8 };
inline void SetConnectionSettings(std::uint32_t flags, const std::string& proxy, const std::string& bypass,
                                  const std::string& scriptUrl) {
  std::string blob;
  const auto dword = [&blob](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) blob += static_cast<char>((value >> shift) & 0xFF);
  };
  const auto text = [&](const std::string& value) {
    dword(static_cast<std::uint32_t>(value.size()));
    blob += value;
  };
  dword(0x46);
  dword(1);
  dword(flags);
  text(proxy);
  text(bypass);
  text(scriptUrl);
  blob.append(32, '\0');
  HKEY key = nullptr;
  const std::wstring path(kConnectionsKey, kConnectionsKey + sizeof kConnectionsKey - 1);
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  ::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                   static_cast<DWORD>(blob.size()));
  ::RegCloseKey(key);
}
#endif

class ScopedSystemProxy {
 public:
  // Every request is to go through the HTTP proxy at `address` ("host:port", possibly after
  // "user:password@"), except to the host `bypass` names.
  explicit ScopedSystemProxy(const std::string& address, const std::string& bypass = "") {
#if defined(_WIN32)
    Keep();
    SetConnectionSettings(kDirect | kNamedProxy, address, bypass, "");
    const auto settings = platform::RegistryKey::Create(platform::RegistryRoot::kCurrentUser, kInternetSettingsKey);
    if (!settings) return;
    settings->SetDword("ProxyEnable", 1);
    settings->SetString("ProxyServer", address);
    settings->SetString("ProxyOverride", bypass);
#else
    httpProxy_.emplace("http_proxy", "http://" + address);
    noProxy_.emplace("no_proxy", bypass.empty() ? std::nullopt : std::optional<std::string>(bypass));
#endif
  }

#if defined(_WIN32)
  // Every proxy is to come from the configuration script at `scriptUrl`.
  struct Script {
    std::string url;
  };
  explicit ScopedSystemProxy(const Script& script) {
    Keep();
    SetConnectionSettings(kDirect | kScript, "", "", script.url);
    const auto settings = platform::RegistryKey::Create(platform::RegistryRoot::kCurrentUser, kInternetSettingsKey);
    if (settings) settings->SetString("AutoConfigURL", script.url);
  }
#endif

 private:
#if defined(_WIN32)
  void Keep() {
    settings_ =
        std::make_unique<testing_win32::KeptRegistryKey>(platform::RegistryRoot::kCurrentUser, kInternetSettingsKey);
    connections_ =
        std::make_unique<testing_win32::KeptRegistryKey>(platform::RegistryRoot::kCurrentUser, kConnectionsKey);
  }
  // Put back in the reverse order: the subkey before the key that may have been made for it.
  std::unique_ptr<testing_win32::KeptRegistryKey> settings_;
  std::unique_ptr<testing_win32::KeptRegistryKey> connections_;
#else
  std::optional<ScopedEnvironment> httpProxy_;
  std::optional<ScopedEnvironment> noProxy_;
#endif
};

}  // namespace testing_support
