#pragma once
// A package body over several connections, for servers that hold each connection to a rate of
// its own. The body's first connection (the stream) runs alone at first; after a while a second
// one is tried on the next piece ahead, and when the two together bring clearly more than the
// first did alone, up to the allowed number join, each taking the next piece past every claim and
// writing it at its place in the one file. Whatever order the pieces arrive in, only the file's
// contiguous start counts as arrived: the digest, the reader of the arriving file and the resume
// record's flushed mark all follow it.
//
// Any sign that the server does not want more (a 429 or 503, a 200 to a range) sends the extra
// connection away and no other comes; a piece it left unfinished is taken by the others. A range
// of another version of the file stops every connection: the download then starts over.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/body-plan.h"
#include "install/download-engine.h"
#include "platform/file.h"
#include "platform/sha256.h"

namespace install {

// DownloadEngine's m_maxConnections, m_connectionProbe and m_rangePiece.
struct SpreadSettings {
  int maxConnections = 1;
  // How long the stream runs alone before a second connection is tried, and how long the two are
  // measured together.
  std::chrono::milliseconds probe{0};
  std::uint64_t piece = 0;
};

class SpreadBody {
 public:
  struct Target {
    std::string url;
    std::string file;
    std::string validator;
    std::uint64_t start = 0;  // bytes kept from before
    std::uint64_t total = 0;
    platform::Sha256* digest = nullptr;  // null when the package has no digest to meet
    std::uint64_t* digested = nullptr;   // the bytes `digest` covers
    // The contiguous start has grown to this; called in order, under the body's lock.
    std::function<void(std::uint64_t)> arrived;
    std::function<bool()> abandoned;
    // The options every request of the launcher sets, for the extra connections' handles.
    std::function<void(CURL*)> setTransferOptions;
  };

  // Nothing when the file cannot be written in place: the body then stays on one connection.
  static std::unique_ptr<SpreadBody> Open(Target target, const SpreadSettings& settings);
  ~SpreadBody();
  SpreadBody(const SpreadBody&) = delete;
  SpreadBody& operator=(const SpreadBody&) = delete;

  // Writes the stream's block at `at`, as far as the stream's claim lets it; the count written.
  // Less than `size` ends the stream: another connection has the bytes after its claim, or the
  // body has stopped (see Stopped()).
  std::size_t StreamWrite(std::uint64_t at, const char* data, std::size_t size);
  // The stream's transfer has ended at `at`, whole or not.
  void StreamEnded(std::uint64_t at);
  // True when the stream ended only because the bytes after its claim are another connection's.
  bool StreamHandedOver() const;

  // Fetches, on `curl` (the stream's handle), every piece still to come, as long as some
  // connection is still at work; then ends the body. After a piece of its own fails, the handle
  // waits for the others: the failure is the result unless they finish the body.
  TransferResult FetchRest(CURL* curl);
  // Ends the body at once: every connection stops at its next block and is waited for.
  void Stop();

  // After the body has ended:
  std::uint64_t Contiguous() const;
  bool Complete() const;
  // A range of another version arrived: what is in the file is of two versions.
  bool VersionChanged() const { return versionChanged_; }
  // The file could not be written: no byte after the contiguous start is sure.
  bool WriteFailed() const { return writeFailed_; }
  // The server refused a connection beside the first, or answered one's range with the whole file.
  bool ServerRefused() const;
  // How many connections ever carried the body at once.
  int MostConnections() const;

 private:
  struct PieceFetch;

  SpreadBody(Target target, const SpreadSettings& settings, platform::File writer);

  // Writes [at, at + size) and counts it; false when the body has stopped.
  bool Write(std::uint64_t at, const char* data, std::size_t size);
  // Under the lock: the digest brought up to the contiguous start.
  bool CatchUpDigest();
  // Fetches `span` on `curl`; true when it all arrived. A failure stops the whole body when the
  // file is of another version, and only the fetching connection otherwise.
  bool FetchPiece(CURL* curl, ByteSpan span, TransferResult& failure);
  // Every connection stops at its next block; the second under the lock.
  void Halt();
  void HaltLocked();
  void Probe();
  void RunExtra(int index);
  void StartExtras(int count);  // under the lock
  bool Halted() const { return halted_.load(std::memory_order_acquire); }

  const Target target_;
  const SpreadSettings settings_;
  platform::File writer_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  BodyPlan plan_;
  std::uint64_t received_ = 0;  // bytes written by every connection of this body
  bool streamRunning_ = true;
  bool handedOver_ = false;
  bool serverRefused_ = false;  // the server wants no more connections
  bool probeDone_ = false;      // no extra connection will start
  int extrasWanted_ = 0;
  int extrasRunning_ = 0;
  int mostConnections_ = 1;
  std::atomic<bool> halted_{false};
  std::atomic<bool> versionChanged_{false};
  std::atomic<bool> writeFailed_{false};
  std::vector<std::thread> extras_;
  std::thread probe_;  // last: it starts with everything above in place
};

}  // namespace install
