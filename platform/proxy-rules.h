#pragma once
// What the two proxy backends decide without asking the system: the parts of a URL that a
// proxy choice reads, the entry of a resolver's answer that libcurl can use, the Internet
// Options' proxy and bypass texts, and a proxy's address fit for the log.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Scheme and host in lower case (an IPv6 host without its brackets) and the port, the scheme's
// own when the URL names none (0 for a scheme without one).
struct UrlTarget {
  std::string scheme;
  std::string host;
  int port = 0;
};
// Nothing when `url` has no "scheme://" or no host.
std::optional<UrlTarget> ParseUrlTarget(std::string_view url);

// The first entry of GIO's answer (most preferred first) that libcurl can use, in libcurl's
// form; "" when that entry is "direct://" or none is usable. A SOCKS proxy that GIO would ask
// to resolve the host resolves it in libcurl too (socks5h, socks4a).
std::string ChooseGioProxy(const std::vector<std::string>& proxies);

// The proxy for a URL of `scheme` in an Internet Options proxy text: "host:port" for every
// scheme, or entries per scheme such as "http=a:1;https=b:2;socks=c:3" (a SOCKS entry serves
// the schemes that have none of their own). "" when the text names none for `scheme`.
std::string ChooseIeProxy(std::string_view proxyText, std::string_view scheme);

// Whether an Internet Options bypass text ("<local>;*.example.com;10.*;http://intranet")
// sends `target` direct. "<local>" stands for host names without a dot; '*' matches any run of
// characters; an entry with a port or a scheme matches only those.
bool BypassesIeProxy(std::string_view bypassText, const UrlTarget& target);

// `proxy` without the "user:password@" of its address: credentials never reach the log.
std::string ProxyForLog(std::string_view proxy);

}  // namespace platform
