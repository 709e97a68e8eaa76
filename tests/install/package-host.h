#pragma once
// A loopback server of one package file that answers as a web server with ranges does (Range
// with or without its end, If-Range against its ETag, 416 past the end), with a fault chosen for each coming request:
// the connection dropped after some bytes, a status instead of the file, Range or If-Range ignored, a pace (for one
// answer, or for each connection). It counts the bytes of the file it sent, and the bodies it sent at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback-server.h"

namespace package_host {

struct Answer {
  int status = 0;                            // 0: the file, whole or the range asked for
  std::string retryAfter;                    // with a status
  std::size_t cutAfter = std::string::npos;  // body bytes sent before the connection drops
  bool ignoreRange = false;                  // the whole file with a 200
  bool ignoreIfRange = false;                // the range of whatever version is there now
  std::chrono::milliseconds perBlock{0};     // the pace: a wait before each block
  bool holdAtCut = false;                    // at the cut, wait for Release() first
  // Another version (its bytes and ETag) on the server from this request on.
  std::optional<std::pair<std::string, std::string>> newVersion;
};

class PackageHost {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

  PackageHost(std::string path, std::string package, std::string etag) : path_(std::move(path)) {
    Serve(std::move(package), std::move(etag));
    server_.server().Get(
        path_, [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); });
  }

  ~PackageHost() { Release(); }
  PackageHost(const PackageHost&) = delete;
  PackageHost& operator=(const PackageHost&) = delete;

  std::string Url() const { return server_.Url(path_); }
  httplib::Server& server() { return server_.server(); }

  void Serve(std::string package, std::string etag) {
    std::lock_guard guard(lock_);
    package_ = std::make_shared<const std::string>(std::move(package));
    etag_ = std::move(etag);
  }
  // The answers of the coming requests, in order; requests after them get the file.
  void Then(std::vector<Answer> answers) {
    std::lock_guard guard(lock_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }
  // The answer of the first coming request whose Range is `range`, whenever it comes.
  void OnRange(std::string range, Answer answer) {
    std::lock_guard guard(lock_);
    byRange_.emplace_back(std::move(range), std::move(answer));
  }
  void Release() { released_ = true; }
  // Every answer without a pace of its own waits this long before each block: a server that
  // holds each connection to a rate.
  void PaceEachConnection(std::chrono::milliseconds perBlock) { pace_ = perBlock; }
  // The most bodies that were being sent at once.
  std::size_t MostBodiesAtOnce() const { return mostAtOnce_; }

  std::size_t BytesSent() const { return sent_; }
  bool HeldAtCut() const { return held_; }
  // The Range and If-Range of each request so far ("" when it had none), and forgets them.
  std::vector<std::pair<std::string, std::string>> TakeRequests() {
    std::lock_guard guard(lock_);
    sent_ = 0;
    headerLines_.clear();
    return std::exchange(requests_, {});
  }
  // Every header of the requests since the last TakeRequests, as "name: value", whatever its name.
  std::vector<std::string> HeaderLines() {
    std::lock_guard guard(lock_);
    return headerLines_;
  }

 private:
  void Handle(const httplib::Request& request, httplib::Response& response) {
    // The server's own range handling would answer every Range alike; this host decides.
    const_cast<httplib::Request&>(request).ranges.clear();
    Answer answer;
    std::shared_ptr<const std::string> package;
    std::string etag;
    {
      std::lock_guard guard(lock_);
      const auto byRange = std::find_if(byRange_.begin(), byRange_.end(), [&](const auto& entry) {
        return entry.first == request.get_header_value("Range");
      });
      if (byRange != byRange_.end()) {
        answer = byRange->second;
        byRange_.erase(byRange);
      } else if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
      if (answer.newVersion) {
        package_ = std::make_shared<const std::string>(answer.newVersion->first);
        etag_ = answer.newVersion->second;
      }
      requests_.emplace_back(request.get_header_value("Range"), request.get_header_value("If-Range"));
      for (const auto& [name, value] : request.headers) headerLines_.push_back(name + ": " + value);
      package = package_;
      etag = etag_;
    }
    if (answer.status != 0) {
      response.status = answer.status;
      if (!answer.retryAfter.empty()) response.set_header("Retry-After", answer.retryAfter);
      response.set_content("<html><body>status " + std::to_string(answer.status) + "</body></html>", "text/html");
      return;
    }
    std::size_t first = 0;
    std::size_t last = package->size() - 1;
    const std::string range = request.get_header_value("Range");
    const std::string ifRange = request.get_header_value("If-Range");
    const bool sameVersion = ifRange.empty() || ifRange == etag || answer.ignoreIfRange;
    if (!answer.ignoreRange && sameVersion && range.rfind("bytes=", 0) == 0) {
      std::size_t end = 0;
      first = std::stoull(range.substr(6), &end);
      if (const std::string rest = range.substr(6 + end); rest.size() > 1) last = std::stoull(rest.substr(1));
      if (first >= package->size()) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(package->size()));
        return;
      }
      response.status = 206;
      last = std::min(last, package->size() - 1);
      response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                               std::to_string(package->size()));
    } else {
      response.status = 200;
    }
    response.set_header("ETag", etag);
    response.set_header("Accept-Ranges", "bytes");
    const std::chrono::milliseconds pace = answer.perBlock.count() != 0 ? answer.perBlock : pace_.load();
    const auto sending = std::make_shared<std::atomic<bool>>(false);
    response.set_content_provider(
        last - first + 1, "application/x-7z-compressed",
        [this, package, first, answer, pace, sending](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (!sending->exchange(true)) {
            const std::size_t now = ++atOnce_;
            for (std::size_t most = mostAtOnce_; now > most && !mostAtOnce_.compare_exchange_weak(most, now);) {
            }
          }
          std::this_thread::sleep_for(pace);
          if (offset >= answer.cutAfter) return false;
          const std::size_t count = std::min({length, kBlock, answer.cutAfter - offset});
          if (!sink.write(package->data() + first + offset, count)) return false;
          sent_ += count;
          if (offset + count < answer.cutAfter) return true;
          if (answer.holdAtCut) {
            held_ = true;
            while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          return false;
        },
        [this, sending](bool) {
          if (*sending) --atOnce_;
        });
  }

  std::string path_;
  std::mutex lock_;
  std::shared_ptr<const std::string> package_;
  std::string etag_;
  std::deque<Answer> answers_;
  std::vector<std::pair<std::string, Answer>> byRange_;
  std::vector<std::pair<std::string, std::string>> requests_;
  std::vector<std::string> headerLines_;
  std::atomic<std::size_t> sent_{0};
  std::atomic<bool> held_{false};
  std::atomic<bool> released_{false};
  std::atomic<std::chrono::milliseconds> pace_{std::chrono::milliseconds(0)};
  std::atomic<std::size_t> atOnce_{0};
  std::atomic<std::size_t> mostAtOnce_{0};
  // Last, so that it stops before anything its handler uses goes.
  testing_http::LoopbackServer server_;
};

}  // namespace package_host
