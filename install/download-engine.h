#pragma once
// The process-wide owner of the shared transfer handle, the statistics endpoint and the download
// counters. Every request of the launcher is made here, with its options in one place: the
// configuration fetch and the package download on the shared handle (one after the other, first on
// the main thread, then on the install worker), and each telemetry report on a handle of its own.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

#include "install/http-answer.h"
#include "install/package-check.h"

namespace install {

// How a shared-handle transfer ended: libcurl's code and the HTTP status of the last answer (0 when
// none came). CURLE_HTTP_RETURNED_ERROR stands for an answer other than the one asked for, whose
// body was not taken; CURLE_RANGE_ERROR for a part that does not continue the kept one.
struct TransferResult {
  CURLcode code = CURLE_OK;
  long status = 0;
  // Which check of the package failed, with both values, when the transfer itself went well.
  std::string failedCheck;
  // The proxy that carried the transfer, without its credentials; empty for a direct one.
  std::string proxy;

  bool ok() const { return code == CURLE_OK && failedCheck.empty(); }
};

// For the log: the failed check, else libcurl's words and the status of the last answer, and
// the proxy when there was one.
std::string DescribeTransfer(const TransferResult& result);
// For the configuration check's log: "HTTP status N" when the answer was not the one asked for,
// else libcurl's words; the proxy too when there was one. Callers outside install/ read a result
// through ok() and these two only.
std::string DescribeFetch(const TransferResult& result);

// What a download tells whoever reads the package file while it arrives.
class PackageArrival {
 public:
  virtual ~PackageArrival() = default;
  // The file's first `bytes` bytes are on the disk and stay as they are. When several connections
  // carry the body, it comes from whichever of their threads completed that start, never from
  // two at once, and always in growing order.
  virtual void Arrived(std::uint64_t bytes) = 0;
  // The file is written from its first byte again (the server has another version, or the kept
  // part could not be continued): what arrived before is gone.
  virtual void StartedOver() = 0;
  // True once the reader has given up: the download then ends at once with
  // CURLE_ABORTED_BY_CALLBACK, leaving its kept part and record for a later start.
  virtual bool Abandoned() const = 0;
};

class DownloadEngine {
 public:
  // Created on first use and never destroyed: the install worker may still be downloading on the
  // shared handle when the main thread leaves, and the handle must outlive that transfer.
  static DownloadEngine& GetInstance();

  DownloadEngine(const DownloadEngine&) = delete;
  DownloadEngine& operator=(const DownloadEngine&) = delete;
  virtual ~DownloadEngine();

  // GET `url` on the shared handle, following redirects; each received block of a final 200
  // answer goes to `body` followed by a line end. Any other final status is
  // CURLE_HTTP_RETURNED_ERROR with nothing of its body taken. A body of more than
  // kConfigurationBodyLimit bytes is cut off with CURLE_FILESIZE_EXCEEDED, and the whole fetch
  // ends with CURLE_OPERATION_TIMEDOUT after m_configTimeoutSeconds. `exact`, when given, receives
  // the body's bytes as they came, which a signature covers.
  TransferResult FetchConfiguration(const std::string& url, std::ostream& body, std::string* exact = nullptr);

  // The same for a detached signature, its bytes as they came into `signature`, cut off at
  // kSignatureBodyLimit.
  TransferResult FetchSignature(const std::string& url, std::string& signature);

  // GET `url` on the shared handle, following redirects, straight into `file`, updating m_ulnow
  // and m_ultotal; install/package-download.cc tells the whole story. In short: what an earlier
  // download of the same URL left in `file` is continued when its resume record (beside it) and
  // the server agree, otherwise the file is written from the start; only a 200, or the 206 that
  // continues the kept part, is the package, and no other answer's body reaches the file; a
  // transient failure is tried again up to kDownloadRetries times; a complete file that fails
  // `check` is removed with its record. Without a shared handle the result is CURLE_FAILED_INIT
  // and no file is made; a file that cannot be created or fully written, or a symbolic link at
  // `file`, gives CURLE_WRITE_ERROR, as does a device there. A pipe at `file` or at its record
  // is never opened but removed, and the download starts from the first byte. `arrival`, when
  // given, hears of the file's growth as it reaches the disk. A server that holds each connection
  // to a rate gets several (m_maxConnections below).
  TransferResult DownloadPackage(const std::string& url, const std::string& file, const PackageCheck& check = {},
                                 PackageArrival* arrival = nullptr);

  // GET bytes [first, last] of `url` on a handle of its own (the shared one may be carrying the
  // package meanwhile), following redirects, with an If-Range of `validator` unless it is empty.
  // The last answer's headers land in `answer`. Only the 206 of exactly that range (and, with a
  // validator, of that version) is taken, into `body`; any other answer ends the transfer before
  // its body with CURLE_RANGE_ERROR, a 200 among them: that is a whole file, not the part asked.
  TransferResult FetchRange(const std::string& url, std::uint64_t first, std::uint64_t last,
                            const std::string& validator, HttpAnswer& answer, std::string& body);

  // Queues one signed report of `type` for the statistics endpoint and returns at once; the
  // reports are posted one after another in the order they were made (telemetry/report-queue.h),
  // and nothing about the outcome reaches the caller.
  void ReportEvent(std::string type);

  // libcurl callbacks: a text stream target, a C file target, the download counters (their caller
  // data a ProgressBase), and the sockets of every request, which no child process inherits.
  static std::size_t OnWriteStream(char* data, std::size_t size, std::size_t count, void* stream);
  static std::size_t OnWriteFile(char* data, std::size_t size, std::size_t count, void* file);
  static int OnDownloadProgress(void* progressBase, curl_off_t downloadTotal, curl_off_t downloadNow,
                                curl_off_t uploadTotal, curl_off_t uploadNow);
  static curl_socket_t OnOpenSocket(void* unused, curlsocktype purpose, curl_sockaddr* address);

  // Sets on `curl` the proxy that the system's settings choose for `url`, or none: set on every
  // transfer, so that the shared handle never keeps an earlier URL's proxy, and the only say
  // (libcurl's own reading of the proxy variables is off). A redirect to another host goes the
  // same way as the URL asked for: the route the system chose for the launcher's server carries
  // the whole chain, and no server's answer can take a request off a proxy the player relies on.
  // Returns the proxy as the log may show it, "" for none.
  static std::string UseSystemProxy(CURL* curl, const std::string& url);

  CURL* m_curl = nullptr;  // the shared handle; null when libcurl could not make one
  std::string m_strLogUrl;

  // Package progress in units of 1000 bytes, written by the worker's transfer and read by the
  // progress monitor. m_ultotal stays 0 while the server announces no length.
  static inline std::atomic<std::int32_t> m_ulnow{0};
  static inline std::atomic<std::int32_t> m_ultotal{0};

  // What the progress of the answer being taken adds to: the bytes of the package kept from
  // before, and the whole package's length when the answer told it.
  struct ProgressBase {
    bool counting = false;
    std::uint64_t kept = 0;
    std::uint64_t total = 0;
  };

  // A shared-handle transfer that moves less than one byte per second for this many seconds is
  // abandoned as failed, so a server that stops sending cannot hang start-up or the install.
  long m_stallSeconds = 60;

  // The configuration is small and start-up shows nothing while it comes: a server that sends it
  // slowly, or sends far too much, must not hold start-up or fill the memory.
  static constexpr std::size_t kConfigurationBodyLimit = 1 << 20;
  // A DER signature of P-256 is at most 72 bytes; anything near this is not one.
  static constexpr std::size_t kSignatureBodyLimit = 1024;
  long m_configTimeoutSeconds = 30;

  // A redirect to a CDN is normal; a chain longer than this is a loop or a hostile server.
  static constexpr long kMaxRedirects = 5;

  // The first wait before a package download is tried again; later waits grow from it.
  std::chrono::milliseconds m_retryBaseDelay{1000};

  // Servers of game releases often hold each connection to a rate of its own. When the package's
  // server serves ranges, the download tries a second connection after the first has run alone
  // for m_connectionProbe, and keeps it, with up to m_maxConnections in all, when the two together
  // bring clearly more (install/spread-body.h). Each takes pieces of m_rangePiece bytes. A
  // maximum of 1 keeps every download on one connection.
  int m_maxConnections = 4;
  std::chrono::milliseconds m_connectionProbe{2000};
  std::uint64_t m_rangePiece = std::uint64_t{16} << 20;

 private:
  DownloadEngine();

  // The options every package and configuration transfer of `url` sets: redirects followed
  // within web protocols only, sockets that no child process inherits, the stall limit, the
  // system's proxy. Returns the proxy as UseSystemProxy does.
  std::string SetTransferOptions(CURL* curl, const std::string& url) const;

  // A whole small body of a 200 answer on the shared handle, at most `limit` bytes, into `stream`
  // (a line end after each block) and `exact` (as it came), each when given.
  TransferResult FetchSmallBody(const std::string& url, std::size_t limit, std::ostream* stream, std::string* exact);

  // One try of a package download (install/package-download.cc); `startOver` ignores whatever
  // the file and its record hold.
  struct PackageTry;
  struct TryOutcome;
  struct PackageDigest;
  // `oneConnection` says, from one try to the next, that the server wants no more than one.
  TryOutcome TryPackage(const std::string& url, const std::string& file, const PackageCheck& check,
                        PackageDigest& digest, bool startOver, bool& oneConnection, PackageArrival* arrival);

  std::mutex m_sharedHandleLock;  // held for the whole of each shared-handle transfer
};

}  // namespace install
