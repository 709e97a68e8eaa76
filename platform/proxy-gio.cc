// GIO's default resolver: glib-networking's module reads the desktop's settings (GNOME's, or
// libproxy's view of the proxy variables, KDE's and PAC scripts), the same answer the web page
// gets. Without that module GIO answers "direct://" for every URL.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/proxy-rules.h"
#include "platform/proxy.h"

namespace platform {

std::string ProxyForUrl(const std::string& url) {
  // The default resolver is GIO's own, shared by the process and safe from any thread.
  GError* error = nullptr;
  gchar** answer = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error);
  if (answer == nullptr) {
    g_clear_error(&error);
    return "";
  }
  std::vector<std::string> proxies;
  for (gchar** entry = answer; *entry != nullptr; ++entry) proxies.emplace_back(*entry);
  g_strfreev(answer);
  return ChooseGioProxy(proxies);
}

}  // namespace platform
