/*
 * Serves one file over HTTP on a loopback port, answering single byte ranges with If-Range and an
 * ETag, and optionally pacing the body. Serve swaps in a shared open file under lock_. Each
 * request snapshots that file and the rates under the same lock. It then streams the chosen span
 * through pread, one chunk at a time. Before each chunk is written, Pace holds it back by a token
 * bucket stored as a due time, either the connection's own or the link shared by every connection.
 */
#include "bench/install/package-server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace install_bench {

namespace {

using Clock = std::chrono::steady_clock;

// The bytes read and sent in one go, and the burst the rate lets through at once.
constexpr std::size_t kChunk = 256 * 1024;

// Inclusive bounds within the body; satisfiable false means the answer is 416.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool satisfiable = true;
};

// Only the whole text as digits is a number, so "", "5x" and values that overflow give nothing.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One range of "bytes=A-B", "bytes=A-" or "bytes=-N" within a body of `size` bytes; nothing for
// a header that is absent, malformed or asks for several ranges, which the server may ignore.
std::optional<ByteRange> ParseRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  header.remove_prefix(kUnit.size());
  const std::size_t dash = header.find('-');
  if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) return std::nullopt;
  const std::string_view from = header.substr(0, dash), to = header.substr(dash + 1);
  if (from.empty()) {
    const auto suffix = Number(to);
    if (!suffix) return std::nullopt;
    // A suffix of 0, or any suffix on an empty body, selects no bytes. Otherwise, with a size of
    // 1000, "-300" gives 700–999 and "-5000" gives 0–999.
    if (*suffix == 0 || size == 0) return ByteRange{0, 0, false};
    return ByteRange{size - std::min(*suffix, size), size - 1};
  }
  const auto first = Number(from);
  // An open end becomes UINT64_MAX and is clamped below, so "bytes=900-" on 1000 bytes gives
  // 900–999.
  const auto last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : Number(to);
  if (!first || !last || *last < *first) return std::nullopt;
  if (*first >= size) return ByteRange{0, 0, false};
  return ByteRange{*first, std::min(*last, size - 1)};
}

}  // namespace

// Shared, so a response still streaming keeps its descriptor open after Serve replaces the file.
struct PackageServer::OpenFile {
  int fd = -1;
  std::uint64_t size = 0;
  std::string etag;

  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

PackageServer::PackageServer() {
  server_.Get("/game.7z",
              [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); });
  server_.Post("/log/log", [this](const httplib::Request&, httplib::Response&) { ++reports_; });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PackageServer::~PackageServer() {
  // Stopping first is what lets listen_after_bind return so the join can finish.
  server_.stop();
  thread_.join();
}

std::string PackageServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void PackageServer::Serve(const std::filesystem::path& file) {
  auto open = std::make_shared<OpenFile>();
  open->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (open->fd < 0) throw std::runtime_error("cannot open " + file.string());
  open->size = std::filesystem::file_size(file);
  std::lock_guard guard(lock_);
  // The counter makes each Serve's tag distinct even when it serves a file of the same size again.
  open->etag = "\"package-" + std::to_string(++served_) + "-" + std::to_string(open->size) + "\"";
  file_ = std::move(open);
}

void PackageServer::SetRate(double bytesPerSecond) {
  std::lock_guard guard(lock_);
  // Starting the due time at now leaves no backlog from an earlier rate, and a zero per-connection
  // rate makes Handle pick link_.
  link_ = {bytesPerSecond, Clock::now()};
  ratePerConnection_ = 0;
}

void PackageServer::SetRatePerConnection(double bytesPerSecond) {
  std::lock_guard guard(lock_);
  link_ = {};
  ratePerConnection_ = bytesPerSecond;
}

void PackageServer::Pace(Bucket& bucket, std::size_t bytes) {
  Clock::time_point wake;
  {
    std::lock_guard guard(lock_);
    if (bucket.rate <= 0) return;
    const auto seconds = [&bucket](std::size_t n) {
      return std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(n) / bucket.rate));
    };
    // An idle link saves up no more than one chunk's worth.
    const Clock::duration burst = seconds(kChunk);
    // At 1 MiB/s the burst is 0.25 s, so from idle two 256 KiB chunks pass at once and the third
    // sleeps 0.25 s. The sleep is taken outside the lock so other connections keep going.
    bucket.due = std::max(bucket.due, Clock::now() - burst) + seconds(bytes);
    wake = bucket.due - burst;
  }
  std::this_thread::sleep_until(wake);
}

void PackageServer::Handle(const httplib::Request& request, httplib::Response& response) {
  // The server's own range handling knows neither If-Range nor Accept-Ranges; this one answers.
  const_cast<httplib::Request&>(request).ranges.clear();
  std::shared_ptr<const OpenFile> file;
  auto own = std::make_shared<Bucket>();
  {
    std::lock_guard guard(lock_);
    file = file_;
    *own = {ratePerConnection_, Clock::now()};
  }
  // The lambda captures `own`, which keeps a per-connection bucket alive for as long as the body
  // streams.
  Bucket& bucket = own->rate > 0 ? *own : link_;
  response.set_header("Accept-Ranges", "bytes");
  response.set_header("ETag", file->etag);
  std::optional<ByteRange> range = ParseRange(request.get_header_value("Range"), file->size);
  // A part of another version of the file would corrupt the one the client keeps: it gets the
  // whole file instead.
  if (request.has_header("If-Range") && request.get_header_value("If-Range") != file->etag) range.reset();
  if (range && !range->satisfiable) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(file->size));
    return;
  }
  std::uint64_t first = 0, length = file->size;
  response.status = 200;
  if (range) {
    first = range->first;
    // With the range 700–999, 300 bytes are sent, starting at offset 700.
    length = range->last - range->first + 1;
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) +
                                             "/" + std::to_string(file->size));
  }
  auto buffer = std::make_shared<std::vector<char>>(kChunk);
  response.set_content_provider(
      length, "application/x-7z-compressed",
      [this, file, first, buffer, own, &bucket](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
        // Offsets count from the start of the range, and no read goes beyond one chunk of the
        // buffer.
        const ssize_t got =
            ::pread(file->fd, buffer->data(), std::min(wanted, kChunk), static_cast<off_t>(first + offset));
        // An error or the end of the file ends the body early.
        if (got <= 0) return false;
        Pace(bucket, static_cast<std::size_t>(got));
        return sink.write(buffer->data(), static_cast<std::size_t>(got));
      });
}

}  // namespace install_bench
