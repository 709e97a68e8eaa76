// The proxy choices both backends make from what the system answered.
#include "platform/proxy-rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::UrlTarget;

TEST(ProxyRules, UrlTargetsTakeTheSchemesPortWhenTheUrlNamesNone) {
  struct Case {
    const char* url;
    std::optional<UrlTarget> expected;
  };
  const std::vector<Case> cases = {
      {"http://Example.COM/pkg.7z", UrlTarget{"http", "example.com", 80}},
      {"HTTPS://cdn.example.com:8443/a?b#c", UrlTarget{"https", "cdn.example.com", 8443}},
      {"http://user:pa:ss@host:81/", UrlTarget{"http", "host", 81}},
      {"http://[::1]:8080/x", UrlTarget{"http", "::1", 8080}},
      {"http://[fe80::1]/", UrlTarget{"http", "fe80::1", 80}},
      {"ftp://host/", UrlTarget{"ftp", "host", 0}},
      {"host:80/path", std::nullopt},
      {"http:///path", std::nullopt},
      {"http://host:80x/", std::nullopt},
      {"http://host:/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto target = platform::ParseUrlTarget(c.url);
    ASSERT_EQ(target.has_value(), c.expected.has_value());
    if (!target) continue;
    EXPECT_EQ(target->scheme, c.expected->scheme);
    EXPECT_EQ(target->host, c.expected->host);
    EXPECT_EQ(target->port, c.expected->port);
  }
}

TEST(ProxyRules, TheFirstEntryOfGiosAnswerThatLibcurlCanUseIsTaken) {
  struct Case {
    std::vector<std::string> answer;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"direct://"}, ""},
      {{}, ""},
      {{"http://proxy:3128"}, "http://proxy:3128"},
      {{"HTTP://u:p@proxy:3128", "direct://"}, "http://u:p@proxy:3128"},
      {{"direct://", "http://proxy:3128"}, ""},
      // GIO asks SOCKS 5 and 4a proxies to resolve the host; libcurl does so only with these names.
      {{"socks://s:1080"}, "socks5h://s:1080"},
      {{"socks5://s:1080"}, "socks5h://s:1080"},
      {{"socks4a://s:1080"}, "socks4a://s:1080"},
      {{"socks4://s:1080"}, "socks4://s:1080"},
      {{"https://secure:443"}, "https://secure:443"},
      // What libcurl cannot speak is passed over for the next entry.
      {{"ftp://f:21", "garbage", "http://next:8080"}, "http://next:8080"},
      {{"ftp://f:21"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    EXPECT_EQ(platform::ChooseGioProxy(c.answer), c.expected);
  }
}

TEST(ProxyRules, InternetOptionsProxyTextsGiveTheProxyOfTheUrlsScheme) {
  struct Case {
    const char* text;
    const char* scheme;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:7890", "http", "http://127.0.0.1:7890"},
      {"127.0.0.1:7890", "https", "http://127.0.0.1:7890"},
      {"proxy.corp", "http", "http://proxy.corp:80"},
      {"http=a:1;https=b:2", "http", "http://a:1"},
      {"http=a:1;https=b:2", "https", "http://b:2"},
      {" HTTP=a:1 ; ftp=f:21 ", "http", "http://a:1"},
      {"http=a:1", "https", ""},
      {"ftp=f:21;socks=s:1080", "https", "socks4://s:1080"},
      {"https=b:2 socks=s:1080", "https", "http://b:2"},
      {"http=http://a:1", "http", "http://a:1"},
      {"[::1]:3128", "http", "http://[::1]:3128"},
      {"[::1]", "http", "http://[::1]:80"},
      {"http=;https=b:2", "http", ""},
      {"", "http", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " for " + c.scheme);
    EXPECT_EQ(platform::ChooseIeProxy(c.text, c.scheme), c.expected);
  }
}

TEST(ProxyRules, BypassListsMatchLocalNamesWildcardsPortsAndSchemes) {
  struct Case {
    const char* bypass;
    const char* url;
    bool direct;
  };
  const std::vector<Case> cases = {
      {"<local>", "http://intranet/", true},
      {"<local>", "http://intranet.corp/", false},
      {"<local>", "http://127.0.0.1/", false},
      {"<local>", "http://[::1]/", false},
      {"*.corp.example", "http://cdn.corp.example/", true},
      {"*.corp.example", "http://corp.example/", false},
      {"*.CORP.example", "http://Deep.Cdn.corp.example/", true},
      {"10.*", "http://10.1.2.3:8080/", true},
      {"10.*", "http://110.1.2.3/", false},
      {"cdn.example.com", "http://cdn.example.com/", true},
      {"cdn.example.com", "http://cdn.example.com.evil/", false},
      {"cdn.example.com:8080", "http://cdn.example.com:8080/", true},
      {"cdn.example.com:8080", "http://cdn.example.com/", false},
      {"https://cdn.example.com", "https://cdn.example.com/", true},
      {"https://cdn.example.com", "http://cdn.example.com/", false},
      {"::1", "http://[::1]:9/", true},
      {"[::1]:9", "http://[::1]:9/", true},
      {"[::1]:9", "http://[::1]:10/", false},
      {"a.test; b.test, <local>", "http://b.test/", true},
      {"a.test;;  ;", "http://b.test/", false},
      {"*", "http://any.where/", true},
      {"a*b*c", "http://axxbyyc/", true},
      {"a*b*c", "http://axxbyyd/", false},
      {"", "http://a.test/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bypass) + " for " + c.url);
    const auto target = platform::ParseUrlTarget(c.url);
    ASSERT_TRUE(target);
    EXPECT_EQ(platform::BypassesIeProxy(c.bypass, *target), c.direct);
  }
  // Stars that a backtracking match would try in every combination, against a long host.
  const auto longHost = platform::ParseUrlTarget("http://" + std::string(4000, 'a') + "/");
  EXPECT_FALSE(platform::BypassesIeProxy(std::string(200, '*') + "b", *longHost));
}

TEST(ProxyRules, CredentialsNeverReachTheLog) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"http://user:secret@127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"socks5h://us%40er:p@ss@proxy:1080/", "socks5h://proxy:1080/"},
      {"user:secret@proxy:80", "proxy:80"},
      {"http://user:pa/ss@word@proxy:80", "http://proxy:80"},
      {"socks4://proxy:1080", "socks4://proxy:1080"},
      {"", ""},
  };
  for (const auto& [proxy, logged] : cases) EXPECT_EQ(platform::ProxyForLog(proxy), logged) << proxy;
}

}  // namespace
