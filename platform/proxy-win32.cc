// The user's Internet Options, read through WinHTTP as Windows' own programs read them: a
// configuration script or automatic detection first, when either is on, and the fixed proxy
// with its bypass list when neither gives an answer.
#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

#include "platform/encoding.h"
#include "platform/proxy-rules.h"
#include "platform/proxy.h"

namespace platform {
namespace {

// WinHTTP's strings, taken as UTF-8 and given back to the system.
std::string TakeText(LPWSTR& text) {
  if (text == nullptr) return "";
  std::string utf8 = WideToUtf8(text);
  ::GlobalFree(text);
  text = nullptr;
  return utf8;
}

struct InternetOptions {
  bool autoDetect = false;
  std::wstring scriptUrl;
  std::string proxy;
  std::string bypass;
};

std::optional<InternetOptions> ReadInternetOptions() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  InternetOptions options;
  options.autoDetect = config.fAutoDetect != FALSE;
  options.scriptUrl = Utf8ToWide(TakeText(config.lpszAutoConfigUrl));
  options.proxy = TakeText(config.lpszProxy);
  options.bypass = TakeText(config.lpszProxyBypass);
  return options;
}

// One session for the process: WinHTTP keeps in it what a script or a detection found, and a
// detection on a network without one can take seconds each time.
HINTERNET AutoProxySession() {
  static const HINTERNET session =
      ::WinHttpOpen(L"Corvela", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  return session;
}

// The script's or the detection's answer for `url`; nothing when neither gives one.
std::optional<std::string> AutoProxy(const std::string& url, const UrlTarget& target, const InternetOptions& options) {
  const HINTERNET session = AutoProxySession();
  if (session == nullptr) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS request{};
  if (options.autoDetect) {
    request.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    request.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!options.scriptUrl.empty()) {
    request.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    request.lpszAutoConfigUrl = options.scriptUrl.c_str();
  }
  request.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session, Utf8ToWide(url).c_str(), &request, &info)) return std::nullopt;
  const std::string proxy = TakeText(info.lpszProxy);
  const std::string bypass = TakeText(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || BypassesIeProxy(bypass, target)) return "";
  return ChooseIeProxy(proxy, target.scheme);
}

}  // namespace

std::string ProxyForUrl(const std::string& url) {
  const std::optional<UrlTarget> target = ParseUrlTarget(url);
  const std::optional<InternetOptions> options = ReadInternetOptions();
  if (!target || !options) return "";
  if (options->autoDetect || !options->scriptUrl.empty()) {
    if (std::optional<std::string> proxy = AutoProxy(url, *target, *options)) return *proxy;
  }
  if (options->proxy.empty() || BypassesIeProxy(options->bypass, *target)) return "";
  return ChooseIeProxy(options->proxy, target->scheme);
}

}  // namespace platform
