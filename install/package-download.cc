// The package download. Game packages are gigabytes and networks break, so a download
//  - continues what an earlier one left in the package file, asking for the rest with a Range and
//    an If-Range of the server's validator, when the resume record beside the file says the kept
//    bytes are a part of the same file from the same URL; it starts over (never appending) on a
//    200, a 416, another total or validator, another URL, or a file as long as the whole;
//  - tries again, resuming each time, after a transient failure, waiting longer each time;
//  - holds a package to the size and SHA-256 that the configuration gives, digesting the bytes
//    as they come (the kept part once, when a run resumes), and removes a package that fails;
//  - opens the file and its record only when they are regular files, never waiting on a pipe
//    that something else has put there, and sends back only a validator that is a sound header
//    value;
//  - lets more connections carry the body when the server serves ranges and holds each connection
//    to a rate of its own (install/spread-body.h).
#include <curl/curl.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "install/download-engine.h"
#include "install/http-answer.h"
#include "install/resume-record.h"
#include "install/spread-body.h"
#include "platform/durable.h"
#include "install/retry-policy.h"
#include "platform/file.h"
#include "platform/sha256.h"
#include "util/cvlog/main-logger.h"

namespace install {
namespace {

// Receive in blocks of half a mebibyte, five times the curl tool's: where the data comes faster
// than it is taken, each read takes all that has come, and a gigabyte costs two thousand reads
// and polls instead of ten thousand, and about a sixth less CPU.
constexpr long kPackageBufferSize = 512 * 1024;

// A reader of the arriving file hears of it in steps of this much, not of each piece written.
constexpr std::uint64_t kArrivalStep = 256 * 1024;

std::string SizeCheckFailure(std::uint64_t expected, std::uint64_t got) {
  return "size check failed: expected " + std::to_string(expected) + " bytes, got " + std::to_string(got);
}

}  // namespace

// Keeps the resume record's count of flushed bytes a little behind the download, off its path:
// every second the file's data is flushed and the record rewritten with what the flush covered,
// so that a power cut costs at most the last second and never leaves a record that vouches for
// bytes the disk does not hold.
class FlushedMark {
 public:
  FlushedMark(std::FILE* out, std::string file, ResumeRecord record)
      : out_(out), file_(std::move(file)), record_(std::move(record)), thread_([this] { Run(); }) {}
  FlushedMark(const FlushedMark&) = delete;
  FlushedMark& operator=(const FlushedMark&) = delete;
  ~FlushedMark() { Stop(false); }

  // The file's length once the stream has handed the system everything up to it.
  void Wrote(std::uint64_t size) { written_.store(size, std::memory_order_release); }

  // Ends the marking; `markTheRest` flushes what was written since the last mark and records it
  // (for a download that stopped short and will be continued).
  void Stop(bool markTheRest) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (markTheRest) Mark();
  }

 private:
  static constexpr std::chrono::seconds kInterval{1};

  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, kInterval, [this] { return stopping_; })) {
      hold.unlock();
      Mark();
      hold.lock();
    }
  }

  void Mark() {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    if (written <= record_.flushed || !platform::FlushFileStream(out_)) return;
    record_.flushed = written;
    WriteResumeRecord(file_, record_);
  }

  std::FILE* const out_;
  const std::string file_;
  ResumeRecord record_;
  std::atomic<std::uint64_t> written_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts with everything above in place
};

// The digest of the package file's first `bytes` bytes, carried from one try to the next.
struct DownloadEngine::PackageDigest {
  std::unique_ptr<platform::Sha256> sha256;
  std::uint64_t bytes = 0;
};

struct DownloadEngine::TryOutcome {
  TransferResult result;
  bool transient = false;
  bool startOverAtOnce = false;  // the kept part was refused: the next try starts over, no wait
  std::uint64_t resumedAt = 0;
  std::optional<std::chrono::seconds> retryAfter;
};

struct DownloadEngine::PackageTry {
  const std::string& url;
  const std::string& file;
  const PackageCheck& check;
  PackageDigest& digest;
  PackageArrival* arrival;
  const SpreadSettings spreadSettings;
  const std::function<void(CURL*)> setTransferOptions;
  bool& oneConnection;

  std::optional<ResumeRecord> record;  // what the kept bytes are a part of
  std::uint64_t kept = 0;              // bytes asked to be continued
  std::FILE* out = nullptr;
  std::uint64_t size = 0;  // bytes in the file
  HttpAnswer answer;
  enum class Use { kUndecided, kSkip, kTake, kRefuse } use = Use::kUndecided;
  ProgressBase progress;
  TryOutcome refusal;                  // why the answer was refused
  bool discardPackage = false;         // a check failed: the file and its record go
  bool took = false;                   // the answer's body was the package's
  std::uint64_t told = 0;              // bytes the arrival has heard of
  std::unique_ptr<FlushedMark> mark;   // while a record is kept for the body being taken
  std::unique_ptr<SpreadBody> spread;  // when the body may come over several connections

  void Refuse(TransferResult result, bool transient) {
    use = Use::kRefuse;
    refusal.result = std::move(result);
    refusal.transient = transient;
  }

  void FailCheck(std::string text) {
    Refuse({CURLE_OK, answer.status, std::move(text)}, false);
    discardPackage = true;
  }

  // A digest is kept only when the configuration gives one to compare with.
  void RestartDigest() {
    if (check.sha256.empty()) return;
    digest.sha256 = std::make_unique<platform::Sha256>();
    digest.bytes = 0;
  }

  // Makes the digest cover the kept part, reading it from the disk when the digest does not
  // already (the first try of a run); false when it cannot be read.
  bool DigestKeptPart() {
    if (check.sha256.empty() || (digest.sha256 && digest.bytes == kept)) return true;
    RestartDigest();
    platform::File in;
    if (!in.openRegularForReading(file)) return false;
    std::vector<unsigned char> buffer(1 << 20);
    while (digest.bytes < kept) {
      const auto count =
          in.read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kept - digest.bytes)));
      if (!count || *count == 0) return false;
      digest.sha256->update(buffer.data(), *count);
      digest.bytes += *count;
    }
    return true;
  }

  void ForgetKeptPart() {
    kept = 0;
    size = 0;
    record.reset();
    RestartDigest();
  }

  // Opens the file for `out` without a stream buffer: libcurl hands the body over in pieces of
  // 16 KiB at most, and each reaches the system in one write, copied once. Gathering the pieces
  // into larger writes costs more, not less: with writes of a mebibyte the system spent two to four
  // times the CPU copying a package into the page cache. Nor is anything held back in the process,
  // so a killed launcher leaves on the disk all it received.
  void Open(platform::WriteFrom from) {
    out = platform::OpenFileStreamForWriting(file, from);
    if (out != nullptr) std::setvbuf(out, nullptr, _IONBF, 0);
  }

  // Empties the file for a download from the first byte. Its reader hears of it first: a read of
  // the emptied file would fail it for a reason of its own.
  bool StartOver() {
    if (arrival != nullptr) arrival->StartedOver();
    if (out != nullptr) std::fclose(out);
    Open(platform::WriteFrom::kStart);
    ForgetKeptPart();
    return out != nullptr;
  }

  // Tells the reader of the file what it can have, once the stream has handed it all to the
  // system; false when the disk refuses it.
  bool TellArrival() {
    if (std::fflush(out) != 0) return false;
    told = size;
    arrival->Arrived(size);
    return true;
  }

  // False (the answer refused) when the package's announced length is not the one the
  // configuration gives.
  bool LengthFits(std::uint64_t total) {
    if (!check.size || total == 0 || total == *check.size) return true;
    FailCheck(SizeCheckFailure(*check.size, total));
    return false;
  }

  // Whether the bytes taken so far stay for a later try: not when the package failed a check or
  // the server has another version now.
  bool KeepsWhatArrived() const { return use == Use::kTake || (took && !discardPackage && !refusal.startOverAtOnce); }

  void Take(std::uint64_t total) {
    took = true;
    use = Use::kTake;
    progress = {true, kept, total};
    // The bar starts at the kept part.
    OnDownloadProgress(&progress, 0, 0, 0, 0);
  }

  // Lets more connections carry the body of `validator`'s version when the server serves
  // ranges. From here on the body is written at its offsets, and only its contiguous start counts
  // as arrived, flushed and digested.
  void MaySpread(const std::string& validator, std::uint64_t total) {
    if (oneConnection || spreadSettings.maxConnections < 2 || !IsSendableValidator(validator) || total == 0) return;
    SpreadBody::Target target{url, file, validator, kept, total};
    if (digest.sha256) {
      target.digest = digest.sha256.get();
      target.digested = &digest.bytes;
    }
    target.arrived = [this, total](std::uint64_t contiguous) {
      if (mark) mark->Wrote(contiguous);
      if (arrival == nullptr || (contiguous - told < kArrivalStep && contiguous < total)) return;
      told = contiguous;
      arrival->Arrived(contiguous);
    };
    if (arrival != nullptr) target.abandoned = [this] { return arrival->Abandoned(); };
    target.setTransferOptions = setTransferOptions;
    spread = SpreadBody::Open(std::move(target), spreadSettings);
    // The bar follows every connection's bytes.
    if (spread) progress.counting = false;
  }

  // Once the stream's transfer has ended with `code`: the rest of a body that went over several
  // connections, fetched on `curl`; the code the try then ends with.
  CURLcode FinishSpread(CURLcode code, CURL* curl) {
    const bool handedOver = code == CURLE_WRITE_ERROR && spread->StreamHandedOver();
    spread->StreamEnded(size);
    if (code == CURLE_OK || handedOver) {
      const TransferResult rest = spread->FetchRest(curl);
      code = rest.code;
      // A piece refused with the whole file is the server's ranges ending: the next try goes on
      // over one connection, as after any transient refusal.
      if (code == CURLE_HTTP_RETURNED_ERROR) Refuse(rest, IsTransientStatus(rest.status) || rest.status == 200);
    } else {
      spread->Stop();
    }
    size = spread->Contiguous();
    // A body halted while the stream's handle waited for the others: what arrived is kept below.
    if (code == CURLE_OK && !spread->Complete()) code = CURLE_PARTIAL_FILE;
    if (spread->MostConnections() > 1) LOG_MAIN("download: up to ", spread->MostConnections(), " connections");
    if (spread->ServerRefused()) oneConnection = true;
    if (spread->VersionChanged()) {
      // Stopped first, so that it cannot write the record again after it is gone.
      if (mark) mark->Stop(false);
      RemoveResumeRecord(file);
      Refuse({CURLE_RANGE_ERROR, 206}, true);
      refusal.startOverAtOnce = true;
    } else if (arrival != nullptr && arrival->Abandoned() && !spread->Complete()) {
      Refuse({CURLE_ABORTED_BY_CALLBACK, answer.status}, false);
    } else if (spread->WriteFailed()) {
      Refuse({CURLE_WRITE_ERROR, answer.status}, false);
    }
    spread.reset();
    return code;
  }

  // At the end of an answer's headers: whether its body is the package, a redirect's to skip, or
  // refused. False ends the transfer.
  bool DecideUse() {
    const long status = answer.status;
    if (status >= 100 && status < 200) return true;  // the real answer follows
    if (status >= 300 && status < 400) {
      use = Use::kSkip;
      return true;
    }
    if (status == 200) {
      // A range answered with the same file whole: this server serves no ranges.
      if (kept > 0 && answer.Validator() == record->validator) oneConnection = true;
      if (kept > 0 && !StartOver()) {
        Refuse({CURLE_WRITE_ERROR, status}, false);
        return false;
      }
      const std::uint64_t total = answer.contentLength.value_or(0);
      if (!LengthFits(total)) return false;
      // Written before the first byte, so that a launcher killed at any moment leaves a file it
      // can continue.
      const std::string validator = answer.Validator();
      if (validator.empty() || total == 0) {
        RemoveResumeRecord(file);
      } else if (WriteResumeRecord(file, {url, validator, total, 0})) {
        mark = std::make_unique<FlushedMark>(out, file, ResumeRecord{url, validator, total, 0});
      }
      Take(total);
      if (answer.acceptsByteRanges) MaySpread(validator, total);
      return true;
    }
    if (status == 206 && kept > 0) {
      const auto& range = answer.contentRange;
      const std::string validator = answer.Validator();
      if (!range || range->first != kept || range->total != record->total ||
          (!validator.empty() && validator != record->validator)) {
        // Not the rest of the kept part: the next try starts over.
        RemoveResumeRecord(file);
        Refuse({CURLE_RANGE_ERROR, status}, true);
        refusal.startOverAtOnce = true;
        return false;
      }
      if (!LengthFits(range->total)) return false;
      mark = std::make_unique<FlushedMark>(out, file, ResumeRecord{url, record->validator, record->total, kept});
      Take(range->total);
      MaySpread(record->validator, range->total);
      return true;
    }
    if (status == 416 && kept > 0) {
      RemoveResumeRecord(file);
      Refuse({CURLE_HTTP_RETURNED_ERROR, status}, true);
      refusal.startOverAtOnce = true;
      return false;
    }
    // Another 2xx (a 206 to a plain GET) or an error status: its body is never the package.
    Refuse({CURLE_HTTP_RETURNED_ERROR, status}, IsTransientStatus(status));
    refusal.retryAfter = answer.retryAfter;
    return false;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto& t = *static_cast<PackageTry*>(target);
    const std::size_t length = size * count;
    TakeHeaderLine(t.answer, {data, length}, std::time(nullptr));
    if (!t.answer.headersEnded) {
      // The headers of the next answer of a redirect chain.
      if (t.use != Use::kRefuse) t.use = Use::kUndecided;
      return length;
    }
    if (t.use != Use::kUndecided) return length;  // a trailer after the body
    return t.DecideUse() ? length : 0;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto& t = *static_cast<PackageTry*>(target);
    const std::size_t length = size * count;
    if (t.use == Use::kSkip) return length;
    if (t.use == Use::kUndecided) t.Refuse({CURLE_HTTP_RETURNED_ERROR, t.answer.status}, false);
    if (t.use != Use::kTake) return 0;
    if (t.arrival != nullptr && t.arrival->Abandoned()) {
      t.Refuse({CURLE_ABORTED_BY_CALLBACK, t.answer.status}, false);
      return 0;
    }
    if (t.check.size && t.size + length > *t.check.size) {
      t.FailCheck(SizeCheckFailure(*t.check.size, t.size + length) + " or more");
      return 0;
    }
    if (t.spread) {
      const std::size_t taken = t.spread->StreamWrite(t.size, data, length);
      t.size += taken;
      return taken == length ? length : 0;
    }
    const std::size_t written = DownloadEngine::OnWriteFile(data, size, count, t.out);
    if (t.digest.sha256) {
      t.digest.sha256->update(data, written);
      t.digest.bytes += written;
    }
    t.size += written;
    if (t.mark) t.mark->Wrote(t.size);
    if (t.arrival != nullptr && t.size - t.told >= kArrivalStep && !t.TellArrival()) return 0;
    return written;
  }

  // A pipe or socket at the package's place can hold no package, and opening a pipe could wait
  // without end: it is removed, so that the package can be written there. A symbolic link stays,
  // and the open refuses it (nor is what it leads to ever written); so do a folder and a device,
  // which only an administrator makes and which are not the launcher's to remove.
  void ClearPlace() {
    const auto status = platform::StatusOf(file, platform::LinkPolicy::kNoFollow);
    if (!status || status->isRegular || status->isSymlink || status->isDirectory || status->isDevice) return;
    LOG_MAIN("download: the package's place holds no regular file, removed");
    platform::RemoveFile(file);
  }

  // Only a validator that can be sent back ever reaches the request.
  void FindKeptPart() {
    auto found = install::FindKeptPart(file, url);
    if (!found) return;
    record = std::move(found->record);
    kept = found->bytes;
  }

  // The complete file against the configuration's size and digest.
  void CheckPackage() {
    if (check.size && size != *check.size) return FailCheck(SizeCheckFailure(*check.size, size));
    if (check.sha256.empty()) return;
    const std::string got = digest.sha256->finishHex();
    digest.sha256.reset();
    if (got != check.sha256) FailCheck("SHA-256 check failed: expected " + check.sha256 + ", got " + got);
  }

  // What the try came to, once the transfer has ended with `code` and the file is `closed`.
  TryOutcome Outcome(CURLcode code, bool closed) {
    TryOutcome outcome;
    if (use == Use::kRefuse) {
      outcome = refusal;
    } else if (!closed) {
      outcome.result = {CURLE_WRITE_ERROR, answer.status};
    } else if (code != CURLE_OK) {
      outcome = {{code, answer.status}, IsTransientFailure(code)};
    } else if (use != Use::kTake) {
      // The last answer was a redirect with nowhere to go.
      outcome.result = {CURLE_HTTP_RETURNED_ERROR, answer.status};
    } else {
      CheckPackage();
      outcome = use == Use::kRefuse ? refusal : TryOutcome{{CURLE_OK, answer.status}};
    }
    outcome.resumedAt = kept;
    return outcome;
  }
};

DownloadEngine::TryOutcome DownloadEngine::TryPackage(const std::string& url, const std::string& file,
                                                      const PackageCheck& check, PackageDigest& digest, bool startOver,
                                                      bool& oneConnection, PackageArrival* arrival) {
  PackageTry t{url,
               file,
               check,
               digest,
               arrival,
               {m_maxConnections, m_connectionProbe, m_rangePiece},
               [this, &url](CURL* curl) { SetTransferOptions(curl, url); },
               oneConnection};
  t.ClearPlace();
  if (!startOver) t.FindKeptPart();
  // A kept part that cannot be read for the digest cannot be continued either.
  if (!t.DigestKeptPart()) t.ForgetKeptPart();
  if (arrival != nullptr && t.kept == 0) arrival->StartedOver();
  t.Open(t.kept > 0 ? platform::WriteFrom::kEnd : platform::WriteFrom::kStart);
  if (t.out == nullptr) return {{CURLE_WRITE_ERROR}};
  t.size = t.told = t.kept;

  const std::string range = std::to_string(t.kept) + "-";
  curl_slist* ifRange = t.kept > 0 ? curl_slist_append(nullptr, ("If-Range: " + t.record->validator).c_str()) : nullptr;
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(m_curl, CURLOPT_RANGE, t.kept > 0 ? range.c_str() : nullptr);
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, ifRange);
  curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &PackageTry::OnHeader);
  curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &PackageTry::OnBody);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
  // The integer progress callback: the double-based one is deprecated and gives the same figures.
  curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &DownloadEngine::OnDownloadProgress);
  curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &t.progress);
  curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kPackageBufferSize);
  const std::string proxy = SetTransferOptions(m_curl, url);
  // The handle keeps the configuration fetch's limits; a package has neither of them.
  curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
  curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 0L);
  CURLcode code = curl_easy_perform(m_curl);
  if (t.spread) code = t.FinishSpread(code, m_curl);
  // Nothing of this try may outlive it on the shared handle.
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(ifRange);
  curl_easy_setopt(m_curl, CURLOPT_RANGE, nullptr);
  curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, nullptr);
  curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 1L);
  // A body that stopped short is continued later from what reached the disk: all of it, then.
  if (t.mark) t.mark->Stop(code != CURLE_OK && t.KeepsWhatArrived());

  // The last buffered block reaches the disk only here; losing it must not pass for success.
  const bool closed = t.out == nullptr || std::fclose(t.out) == 0;
  if (arrival != nullptr && closed && t.out != nullptr && t.size > t.told) arrival->Arrived(t.size);
  TryOutcome outcome = t.Outcome(code, closed);
  outcome.result.proxy = proxy;
  if (t.discardPackage) {
    platform::RemoveFile(file);
    digest = {};
  }
  if (t.discardPackage || outcome.result.ok()) RemoveResumeRecord(file);
  return outcome;
}

TransferResult DownloadEngine::DownloadPackage(const std::string& url, const std::string& file,
                                               const PackageCheck& check, PackageArrival* arrival) {
  std::lock_guard<std::mutex> lock(m_sharedHandleLock);
  if (m_curl == nullptr) return {CURLE_FAILED_INIT};
  PackageDigest digest;
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  int retries = 0;
  // A refused kept part is dropped here, not only by removing its record: a record that cannot be
  // removed would otherwise have the next try ask for the same refused part, without end.
  bool startOver = false;
  bool oneConnection = false;
  for (int tryNumber = 1;; ++tryNumber) {
    const TryOutcome outcome = TryPackage(url, file, check, digest, startOver, oneConnection, arrival);
    startOver = outcome.startOverAtOnce;
    const std::string tried = "download try " + std::to_string(tryNumber) + ":";
    const std::string from = outcome.resumedAt > 0 ? ", from byte " + std::to_string(outcome.resumedAt) : "";
    if (outcome.result.ok()) {
      LOG_MAIN(tried, "complete, HTTP status ", outcome.result.status, from);
      return outcome.result;
    }
    if (!outcome.transient || (!outcome.startOverAtOnce && retries == kDownloadRetries)) {
      LOG_MAIN(tried, DescribeTransfer(outcome.result), from);
      return outcome.result;
    }
    const std::chrono::milliseconds wait =
        outcome.startOverAtOnce ? std::chrono::milliseconds(0)
                                : RetryWait(++retries, m_retryBaseDelay, jitter(random), outcome.retryAfter);
    LOG_MAIN(tried, DescribeTransfer(outcome.result), from, ", again in ", wait.count(), " ms");
    std::this_thread::sleep_for(wait);
  }
}

}  // namespace install
