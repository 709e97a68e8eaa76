#include "platform/proxy-rules.h"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The entries of an Internet Options list, which separates them by ';', blanks or commas.
std::vector<std::string_view> ListEntries(std::string_view text) {
  std::vector<std::string_view> entries;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("; \t\r\n,", begin), text.size());
    const std::string_view entry = Trim(text.substr(begin, end - begin));
    if (!entry.empty()) entries.push_back(entry);
    begin = end + 1;
  }
  return entries;
}

// The "user:password@host:port" part after "scheme://", up to the path.
std::string_view Authority(std::string_view url, std::size_t schemeEnd) {
  const std::string_view rest = url.substr(schemeEnd);
  return rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
}

// Where the port's ':' is in "host:port" (an IPv6 host in brackets has colons of its own).
std::size_t PortColon(std::string_view hostPort) {
  const std::size_t bracket = hostPort.rfind(']');
  const std::size_t colon = hostPort.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
    return std::string_view::npos;
  }
  return colon;
}

int DefaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

// '*' matches any run of characters, everything else itself; `text` and `pattern` in lower case.
// On a mismatch only the last star takes one more character, so the work stays within the
// product of the two lengths however many stars a list holds.
bool WildcardMatch(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0;
  std::size_t star = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starText = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// An Internet Options address for an HTTP proxy: "host", "host:port" or with a scheme of its own.
// Without a port, Windows' programs use 80 where libcurl would use 1080.
std::string HttpProxyAddress(std::string_view address) {
  if (address.find("://") != std::string_view::npos) return std::string(address);
  const std::string port = PortColon(address) == std::string_view::npos ? ":80" : "";
  return "http://" + std::string(address) + port;
}

}  // namespace

std::optional<UrlTarget> ParseUrlTarget(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  UrlTarget target;
  target.scheme = Lower(url.substr(0, schemeEnd));
  std::string_view hostPort = Authority(url, schemeEnd + 3);
  if (const std::size_t at = hostPort.rfind('@'); at != std::string_view::npos) hostPort.remove_prefix(at + 1);
  const std::size_t colon = PortColon(hostPort);
  target.port = DefaultPort(target.scheme);
  if (colon != std::string_view::npos) {
    const std::string_view digits = hostPort.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    target.port = std::stoi(std::string(digits));
    hostPort = hostPort.substr(0, colon);
  }
  if (hostPort.size() >= 2 && hostPort.front() == '[' && hostPort.back() == ']') {
    hostPort = hostPort.substr(1, hostPort.size() - 2);
  }
  if (hostPort.empty()) return std::nullopt;
  target.host = Lower(hostPort);
  return target;
}

std::string ChooseGioProxy(const std::vector<std::string>& proxies) {
  // GIO's names for the SOCKS versions, each with libcurl's name for the same behaviour: "socks"
  // is any version, which GIO tries from 5 down.
  static constexpr std::pair<std::string_view, std::string_view> kSchemes[] = {
      {"http", "http"},      {"https", "https"},     {"socks", "socks5h"},
      {"socks5", "socks5h"}, {"socks4a", "socks4a"}, {"socks4", "socks4"},
  };
  for (const std::string& proxy : proxies) {
    const std::size_t schemeEnd = proxy.find("://");
    if (schemeEnd == std::string::npos) continue;
    const std::string scheme = Lower(std::string_view(proxy).substr(0, schemeEnd));
    if (scheme == "direct") return "";
    for (const auto& [gio, curl] : kSchemes) {
      if (scheme == gio) return std::string(curl) + proxy.substr(schemeEnd);
    }
  }
  return "";
}

std::string ChooseIeProxy(std::string_view proxyText, std::string_view scheme) {
  std::string forEveryScheme;
  std::string socks;
  for (const std::string_view entry : ListEntries(proxyText)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (forEveryScheme.empty()) forEveryScheme = HttpProxyAddress(entry);
      continue;
    }
    const std::string entryScheme = Lower(Trim(entry.substr(0, equals)));
    const std::string_view address = Trim(entry.substr(equals + 1));
    if (address.empty()) continue;
    if (entryScheme == scheme) return HttpProxyAddress(address);
    // Windows' programs speak SOCKS 4 to the proxy of a "socks=" entry.
    if (entryScheme == "socks" && socks.empty()) {
      socks = address.find("://") == std::string_view::npos ? "socks4://" + std::string(address) : std::string(address);
    }
  }
  return forEveryScheme.empty() ? socks : forEveryScheme;
}

bool BypassesIeProxy(std::string_view bypassText, const UrlTarget& target) {
  const bool v6 = target.host.find(':') != std::string::npos;
  const std::string hostPort = (v6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
  for (const std::string_view rawEntry : ListEntries(bypassText)) {
    std::string entry = Lower(rawEntry);
    if (entry == "<local>") {
      if (target.host.find_first_of(".:") == std::string::npos) return true;
      continue;
    }
    if (const std::size_t schemeEnd = entry.find("://"); schemeEnd != std::string::npos) {
      if (entry.compare(0, schemeEnd, target.scheme) != 0) continue;
      entry.erase(0, schemeEnd + 3);
    }
    // "host:port" names a port; a bare IPv6 address has colons of its own, and only "[v6]:port" has one.
    const bool bracketed = !entry.empty() && entry.front() == '[';
    const bool withPort =
        bracketed ? PortColon(entry) != std::string::npos : std::count(entry.begin(), entry.end(), ':') == 1;
    if (withPort) {
      if (WildcardMatch(hostPort, entry)) return true;
    } else {
      if (bracketed && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
      if (WildcardMatch(target.host, entry)) return true;
    }
  }
  return false;
}

std::string ProxyForLog(std::string_view proxy) {
  const std::size_t schemeEnd = proxy.find("://");
  const std::size_t hostStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  // The last '@' ends the credentials, whatever they hold: a password may have a '/' or an '@'
  // of its own, and a proxy's address has no path that could hold one.
  const std::size_t at = proxy.rfind('@');
  if (at == std::string_view::npos || at < hostStart) return std::string(proxy);
  return std::string(proxy.substr(0, hostStart)) + std::string(proxy.substr(at + 1));
}

}  // namespace platform
