#pragma once
// The install bench's web server on 127.0.0.1: one package file at /game.7z, answered as a web
// server with ranges answers (Accept-Ranges, ETag, one Range with If-Range, 206 with
// Content-Range, 416 past the end), at full speed, at a rate that all its connections share as
// they would share one link, or at a rate for each connection; and the statistics endpoint
// /log/log, which takes every report.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace install_bench {

class PackageServer {
 public:
  PackageServer();
  ~PackageServer();
  PackageServer(const PackageServer&) = delete;
  PackageServer& operator=(const PackageServer&) = delete;

  std::string Url(const std::string& path) const;

  // Serves `file` from now on, with an ETag of its own.
  void Serve(const std::filesystem::path& file);
  // Bytes of the body per second over all connections; 0 for no limit.
  void SetRate(double bytesPerSecond);
  // Bytes of the body per second for each connection on its own, as content networks hold each
  // request; 0 for no limit. Replaces the rate over all.
  void SetRatePerConnection(double bytesPerSecond);

  int Reports() const { return reports_; }

 private:
  struct OpenFile;

  void Handle(const httplib::Request& request, httplib::Response& response);
  // A rate and the time at which the bytes let through so far have all left at it: a token
  // bucket kept as a time.
  struct Bucket {
    double rate = 0;
    std::chrono::steady_clock::time_point due{};
  };
  // Waits until `bytes` more may leave at the bucket's rate; `bucket` is under lock_.
  void Pace(Bucket& bucket, std::size_t bytes);

  std::mutex lock_;
  std::shared_ptr<const OpenFile> file_;
  int served_ = 0;
  Bucket link_;  // shared by every connection
  double ratePerConnection_ = 0;
  std::atomic<int> reports_{0};
  // Last, so that it stops before anything its handlers use goes.
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace install_bench
