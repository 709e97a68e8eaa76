#pragma once
// The proxy the system's own settings choose for a URL, so that the launcher's requests take the
// route its web page and the system's other programs take: on Linux GIO's resolver (the desktop's
// settings, the proxy variables, a PAC script), on Windows the user's Internet Options through
// WinHTTP (a fixed proxy with its bypass list, a configuration script, automatic detection).
#include <string>

namespace platform {

// The proxy for `url` in the form libcurl takes ("http://host:port", "socks5h://host:port",
// possibly with "user:password@" before the host), or "" for a direct connection. A setting
// that cannot be read or a script that fails gives "" as well: the request then goes as it
// would without a proxy, and fails as such when the network needs one.
std::string ProxyForUrl(const std::string& url);

}  // namespace platform
