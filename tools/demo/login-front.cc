/*
 * Runs a loopback HTTP front that accepts connections on its own port, reads each request head,
 * rewrites it and relays the connection to the backend port held by LoginFront. Start binds the
 * socket and starts the accept thread, and each accepted client gets a detached Relay thread. Stop
 * shuts the listening socket to wake accept, joins the thread, then closes the socket. The rewrite
 * escapes every '?' after the first in the target, forces Connection: close, and adds the
 * original-target header.
 */
#include "tools/demo/login-front.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace demo {
namespace {

// The size check comes before each append, so a head can exceed this by up to one 4096-byte read.
constexpr size_t kMaxHead = 64 * 1024;

bool HeaderIs(std::string_view line, std::string_view name) {
  // Names match case-insensitively only when the colon follows at once, so "Connection-Id:" or
  // "Connection :" is not a match.
  return line.size() > name.size() && line[name.size()] == ':' &&
         strncasecmp(line.data(), name.data(), name.size()) == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE. A zero-byte send counts
    // as failure.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect yields -1, which Relay answers with 502.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Copies both ways until the server has answered and closed; the client's end of sending is
// passed on as a half-close, so a request body still reaches the server in full.
void Pump(int client, int server) {
  pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buf[64 * 1024];
  bool client_open = true;
  for (;;) {
    // A negative fd makes poll skip the client entry once the client has finished sending.
    fds[0].fd = client_open ? client : -1;
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (client_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n > 0) {
        if (!WriteAll(server, buf, static_cast<size_t>(n))) return;
      } else if (n == 0 || errno != EINTR) {
        client_open = false;
        shutdown(server, SHUT_WR);
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = recv(server, buf, sizeof buf, 0);
      if (n > 0) {
        if (!WriteAll(client, buf, static_cast<size_t>(n))) return;
      } else if (n == 0 || errno != EINTR) {
        // End of the server's answer ends the pump, and Relay then closes both sockets.
        return;
      }
    }
  }
}

void Relay(int client, int backend_port) {
  std::string head;
  char buf[4096];
  size_t end = std::string::npos;
  while (end == std::string::npos && head.size() < kMaxHead) {
    ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // A timeout from SO_RCVTIMEO also ends the loop, leaving `end` unset.
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
    end = head.find("\r\n\r\n");
  }
  std::optional<std::string> rewritten;
  if (end != std::string::npos) rewritten = RewriteRequestHead(std::string_view(head).substr(0, end + 4));
  int server = rewritten ? ConnectLoopback(backend_port) : -1;
  if (server < 0) {
    // A client that sent nothing is closed without an answer.
    if (head.empty()) {
      close(client);
      return;
    }
    static constexpr std::string_view kBad =
        "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    static constexpr std::string_view kDown =
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // No rewrite means the head was malformed or incomplete, giving 400. A rewrite whose backend
    // connect failed gives 502.
    std::string_view answer = rewritten ? kDown : kBad;
    WriteAll(client, answer.data(), answer.size());
    close(client);
    return;
  }
  // The bytes after the head (the start of a body) follow the rewritten head unchanged.
  if (WriteAll(server, rewritten->data(), rewritten->size()) &&
      WriteAll(server, head.data() + end + 4, head.size() - end - 4)) {
    Pump(client, server);
  }
  close(server);
  close(client);
}

}  // namespace

std::optional<std::string> RewriteRequestHead(std::string_view head) {
  size_t line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  std::string_view line = head.substr(0, line_end);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // The request line needs exactly two spaces and a non-empty target. "GET  HTTP/1.1" and "GET /a
  // b HTTP/1.1" are rejected.
  if (sp2 == std::string_view::npos || sp2 == sp1 + 1 || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);

  std::string out(line.substr(0, sp1 + 1));
  bool seen_query = false;
  for (char c : target) {
    // For example, "/x?a?b" becomes "/x?a%3Fb".
    if (c == '?' && seen_query) {
      out += "%3F";
    } else {
      seen_query |= c == '?';
      out += c;
    }
  }
  out += line.substr(sp2);
  out += "\r\n";

  size_t pos = line_end + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    // A line with no CRLF after it is dropped along with anything that follows.
    if (next == std::string_view::npos || next == pos) break;  // the empty line ends the head
    std::string_view header = head.substr(pos, next - pos);
    // A client's own Connection or original-target header is dropped, so only the values added
    // below reach the server.
    if (!HeaderIs(header, "Connection") && !HeaderIs(header, kOriginalTargetHeader)) {
      out += header;
      out += "\r\n";
    }
    pos = next + 2;
  }
  out += "Connection: close\r\n";
  // The server URL-decodes header values, so '%' is written as "%25" to arrive unchanged.
  out += kOriginalTargetHeader;
  out += ": ";
  // The header carries the target as received, before the '?' escaping; for example, "/a%20b" is
  // sent as "/a%2520b".
  for (char c : target) {
    if (c == '%') {
      out += "%25";
    } else {
      out += c;
    }
  }
  out += "\r\n\r\n";
  return out;
}

LoginFront::~LoginFront() { Stop(); }

// Port 0 lets the kernel choose, and getsockname reads back the chosen port. On failure the socket
// is closed and -1 returned.
int LoginFront::Start(int port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return -1;
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return -1;
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return ntohs(addr.sin_port);
}

void LoginFront::Stop() {
  // The exchange makes Stop run only once, so the destructor's call after an explicit Stop does
  // nothing.
  if (stopping_.exchange(true)) return;
  // Shutting the socket wakes a blocked accept; the loop sees stopping_ and returns. Closing comes
  // after the join so the thread never uses a closed descriptor.
  if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}

void LoginFront::AcceptLoop() {
  while (!stopping_) {
    int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // When descriptors or memory run out, it waits 50 ms instead of retrying in a tight loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (errno == EBADF || errno == EINVAL) return;
      continue;
    }
    // A browser may open a connection ahead of need and leave it idle; the relay gives up on a
    // head that does not arrive within the time-out.
    timeval timeout{30, 0};
    // The time-out makes a head read fail after 30 s. The relay thread copies the backend port and
    // is detached, so it never touches LoginFront, even after Stop.
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // A connection lives as long as one page request; each gets its own short-lived thread.
    std::thread([client, port = backend_port_] { Relay(client, port); }).detach();
  }
}

}  // namespace demo
