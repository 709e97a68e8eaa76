#pragma once
// An HTTP server on 127.0.0.1 with an ephemeral port, serving from its own thread for one test.
// Handlers that must hang (a stalled or silent peer) call WaitForRelease; the destructor releases
// them first, so the server can always stop.
// httplib.h brings the system's socket headers (Winsock on Windows, in the order windows.h needs)
// and, on Windows, starts Winsock for the process.
#include <httplib.h>
#if !defined(_WIN32)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace testing_http {

class LoopbackServer {
 public:
  LoopbackServer() {
    // One request per connection: a connection the client keeps would hold stop() for the
    // server's read time-out.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs.
    if (!testing_support::WaitUntil([this] { return server_.is_running(); }, testing_support::kEventLimit,
                                    std::chrono::milliseconds(1))) {
      throw std::runtime_error("the loopback server did not start");
    }
  }
  ~LoopbackServer() {
    released_ = true;
    server_.stop();
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void WaitForRelease() const {
    while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> released_{false};
};

// A loopback port on which nothing listens, so connections to it are refused at once.
inline int UnusedPort() {
#if defined(_WIN32)
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, 0);
#else
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
#if defined(_WIN32)
  ::closesocket(probe);
#else
  ::close(probe);
#endif
  // Without a port of its own the probe would hand out port 0, which is no refusing peer.
  if (!bound) throw std::runtime_error("no loopback port to probe");
  return ntohs(address.sin_port);
}

// For each socket of this process bound to the local `port` (the client's end of a connection
// that the server sees coming from that port): whether a program started now would inherit it.
inline std::vector<bool> SocketsOnPortInherited(int port) {
  std::vector<bool> inherited;
  const auto boundTo = [port](auto socket) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    return ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) == 0 && local.sin_family == AF_INET &&
           ntohs(local.sin_port) == port;
  };
#if defined(_WIN32)
  // Sockets are kernel handles, numbered in steps of four from the lowest free one; a process
  // that runs a test holds far fewer than this.
  for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
    if (!boundTo(static_cast<SOCKET>(value))) continue;
    DWORD flags = 0;
    inherited.push_back(!::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ||
                        (flags & HANDLE_FLAG_INHERIT) != 0);
  }
#else
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    if (boundTo(fd)) inherited.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0);
  }
#endif
  return inherited;
}

}  // namespace testing_http
