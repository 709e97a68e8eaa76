#pragma once
// A forward HTTP proxy on 127.0.0.1 for one test: it takes each plain-HTTP request in the
// absolute form a client sends to a proxy ("GET http://host:port/path"), makes it to that host
// itself and hands the answer back, redirects and error statuses as they came. It counts what
// passed through it.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback-server.h"

namespace testing_http {

class ForwardProxy {
 public:
  struct Passed {
    std::string method;
    std::string url;
    std::string authorization;  // the Proxy-Authorization the client sent, if any
  };

  ForwardProxy() {
    const auto forward = [this](const httplib::Request& request, httplib::Response& response) {
      Forward(request, response);
    };
    // Every path: the request's target is the whole URL.
    server_.server().Get(".*", forward);
    server_.server().Post(".*", forward);
  }

  // "127.0.0.1:port", as a system setting names a proxy.
  std::string Address() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  std::vector<Passed> PassedThrough() {
    std::lock_guard guard(lock_);
    return passed_;
  }
  // The "METHOD url" of each request that passed, in order.
  std::vector<std::string> Requests() {
    std::vector<std::string> requests;
    for (const Passed& passed : PassedThrough()) requests.push_back(passed.method + " " + passed.url);
    return requests;
  }

 private:
  void Forward(const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard guard(lock_);
      passed_.push_back({request.method, request.path, request.get_header_value("Proxy-Authorization")});
    }
    // Only the absolute form is a proxy's request; anything else is refused as a proxy would.
    const std::string prefix = "http://";
    const std::size_t pathStart = request.path.find('/', prefix.size());
    if (request.path.rfind(prefix, 0) != 0) {
      response.status = 400;
      return;
    }
    const std::string hostPort = request.path.substr(prefix.size(), pathStart - prefix.size());
    std::string target = pathStart == std::string::npos ? "/" : request.path.substr(pathStart);
    if (!request.params.empty()) target += "?" + httplib::detail::params_to_query_str(request.params);
    httplib::Headers headers;
    for (const auto& [name, value] : request.headers) {
      if (!IsHopByHop(name)) headers.emplace(name, value);
    }
    httplib::Client client(prefix + hostPort);
    const httplib::Result answer =
        request.method == "POST"
            ? client.Post(target.c_str(), headers, request.body, request.get_header_value("Content-Type").c_str())
            : client.Get(target.c_str(), headers);
    if (!answer) {
      response.status = 502;
      return;
    }
    response.status = answer->status;
    for (const auto& [name, value] : answer->headers) {
      if (!IsHopByHop(name) && name != "Content-Type") response.headers.emplace(name, value);
    }
    response.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
  }

  // What belongs to one connection, and the server's own notes on the request.
  static bool IsHopByHop(const std::string& name) {
    for (const char* hop : {"Connection", "Proxy-Connection", "Proxy-Authorization", "Keep-Alive", "Content-Length",
                            "Transfer-Encoding", "REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
      const std::string_view other = hop;
      const auto sameLetter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      };
      if (std::equal(name.begin(), name.end(), other.begin(), other.end(), sameLetter)) return true;
    }
    return false;
  }

  LoopbackServer server_;
  std::mutex lock_;
  std::vector<Passed> passed_;
};

}  // namespace testing_http
