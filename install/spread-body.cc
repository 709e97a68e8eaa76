/*
 * Carries a package body over the stream and extra connections, all writing into one file through
 * Write. Each piece request is a PieceFetch whose header and body callbacks decide, answer by
 * answer, whether its bytes are taken; FetchPiece gives an unfinished remainder back to the
 * BodyPlan. The plan, the byte counts and the connection counts are shared under lock_, and
 * changed_ wakes every waiter on them; halted_ is read without the lock. The probe thread decides
 * how many extras run, RunExtra threads claim pieces until told to stop, and FetchRest takes what
 * remains on the stream's handle before Stop joins every thread.
 */
#include "install/spread-body.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "install/http-answer.h"
#include "util/cvlog/main-logger.h"

namespace install {
namespace {

using Clock = std::chrono::steady_clock;

// A second connection is kept only when the two bring at least this much more than one did:
// where a link, not the server, sets the pace, they only share it.
constexpr double kWorthwhileGain = 1.5;

// The receive buffer asked of curl for each piece request.
constexpr long kPieceBufferSize = 512 * 1024;

// Zero for an empty or negative time, so a probe that measured nothing gives no division by zero.
double BytesPerSecond(std::uint64_t bytes, Clock::duration time) {
  const double seconds = std::chrono::duration<double>(time).count();
  return seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
}

std::string MegabytesPerSecond(double rate) {
  return std::to_string(static_cast<long long>(rate / 1e5) / 10) + "." +
         std::to_string(static_cast<long long>(rate / 1e5) % 10) + " MB/s";
}

}  // namespace

// One piece by a request of its own: only the 206 of exactly that range, of the same version and
// length, is taken.
struct SpreadBody::PieceFetch {
  SpreadBody& body;
  const ByteSpan span;
  // The next byte of the file this request writes; it only moves forward as blocks are written.
  std::uint64_t next = span.first;
  HttpAnswer answer;
  enum class Use { kUndecided, kSkip, kTake, kRefuse } use = Use::kUndecided;
  bool otherVersion = false;
  bool unwanted = false;  // the server wants no more connections, or serves no ranges

  // Exactly the asked span: Content-Range's last byte is inclusive, so span {1000, 2000} needs
  // 1000-1999 and the body's total.
  bool IsThePiece() const {
    const auto& range = answer.contentRange;
    return range && range->first == span.first && range->last + 1 == span.end && range->total == body.target_.total;
  }

  // A missing validator does not count as another version; a differing one does, as does a 206
  // whose total differs.
  bool IsOtherVersion() const {
    const std::string validator = answer.Validator();
    if (!validator.empty() && validator != body.target_.validator) return true;
    return answer.status == 206 && answer.contentRange && answer.contentRange->total != body.target_.total;
  }

  // A 3xx answer's body is passed over, and the next answer's headers decide. Otherwise the checks
  // run in order: another version first, then the exact piece, then the signs of an unwilling
  // server. Anything else, such as a 404 or a 206 of another range, is refused without marking the
  // server unwilling.
  void Decide() {
    const long status = answer.status;
    if (status >= 300 && status < 400) {
      use = Use::kSkip;
      return;
    }
    use = Use::kRefuse;
    if ((status == 200 || status == 206) && IsOtherVersion()) {
      otherVersion = true;
    } else if (status == 206 && IsThePiece()) {
      use = Use::kTake;
    } else if (status == 200 || status == 429 || status == 503) {
      unwanted = true;
    }
  }

  // kRefuse is sticky across later answers; 1xx answers never decide. Returning a count other than
  // the one given makes curl abort the transfer.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto& f = *static_cast<PieceFetch*>(target);
    const std::size_t length = size * count;
    TakeHeaderLine(f.answer, {data, length}, std::time(nullptr));
    if (!f.answer.headersEnded) {
      if (f.use != Use::kRefuse) f.use = Use::kUndecided;
      return length;
    }
    if (f.use != Use::kUndecided || (f.answer.status >= 100 && f.answer.status < 200)) return length;
    f.Decide();
    return f.use == Use::kRefuse ? 0 : length;
  }

  // Bytes past the span are refused, so a server sending more cannot overwrite a neighbouring
  // piece. A zero return aborts the transfer.
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto& f = *static_cast<PieceFetch*>(target);
    const std::size_t length = size * count;
    if (f.use == Use::kSkip) return length;
    if (f.use != Use::kTake || length > f.span.end - f.next || !f.body.Write(f.next, data, length)) return 0;
    f.next += length;
    return length;
  }
};

// The writer is opened first, so a body exists only with a file it can write at any offset.
std::unique_ptr<SpreadBody> SpreadBody::Open(Target target, const SpreadSettings& settings) {
  platform::File writer;
  if (!writer.openRegularForWriting(target.file)) return nullptr;
  return std::unique_ptr<SpreadBody>(new SpreadBody(std::move(target), settings, std::move(writer)));
}

SpreadBody::SpreadBody(Target target, const SpreadSettings& settings, platform::File writer)
    : target_(std::move(target)),
      settings_(settings),
      writer_(std::move(writer)),
      plan_(target_.start, target_.total, settings.piece),
      probe_([this] { Probe(); }) {}

// Stop joins every thread, so none outlives the members it uses.
SpreadBody::~SpreadBody() { Stop(); }

// allowed is how far the stream's claim lets this block go. Example: a block of 64 KiB at 4 MiB,
// with another connection's claim starting 16 KiB later, gets 16 KiB written and a short count
// back, which ends curl's transfer. Write runs outside this lock because it takes the lock itself.
std::size_t SpreadBody::StreamWrite(std::uint64_t at, const char* data, std::size_t size) {
  std::uint64_t allowed = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    allowed = plan_.StreamMayReach(at + size) - at;
    if (allowed < size) handedOver_ = true;
  }
  if (allowed > 0 && !Write(at, data, static_cast<std::size_t>(allowed))) return 0;
  return static_cast<std::size_t>(allowed);
}

// With streamRunning_ false the probe starts no extras. The notify wakes FetchRest and the probe.
void SpreadBody::StreamEnded(std::uint64_t at) {
  const std::lock_guard<std::mutex> hold(lock_);
  streamRunning_ = false;
  plan_.StreamStopped(at);
  changed_.notify_all();
}

// A halt outranks a handover, so a stopped body is never reported as handed over.
bool SpreadBody::StreamHandedOver() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return handedOver_ && !Halted();
}

std::uint64_t SpreadBody::Contiguous() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return plan_.Contiguous();
}

bool SpreadBody::Complete() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return plan_.Complete();
}

bool SpreadBody::ServerRefused() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return serverRefused_;
}

int SpreadBody::MostConnections() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return mostConnections_;
}

// The file is written before the lock is taken, so connections write in parallel. A zero count is
// a failure, which keeps the loop from spinning. Under the lock, the digest is fed directly only
// when the block starts exactly at its mark; pieces ahead are read back later by CatchUpDigest.
// arrived is called only when the contiguous start grew. m_ulnow counts thousands of bytes, capped
// at the total.
bool SpreadBody::Write(std::uint64_t at, const char* data, std::size_t size) {
  if (Halted()) return false;
  if (target_.abandoned && target_.abandoned()) {
    Halt();
    return false;
  }
  for (std::size_t done = 0; done < size;) {
    const auto count = writer_.writeAt(at + done, data + done, size - done);
    if (!count || *count == 0) {
      LOG_MAIN("download: the package file could not be written at byte ", at + done);
      writeFailed_ = true;
      Halt();
      return false;
    }
    done += *count;
  }
  const std::lock_guard<std::mutex> hold(lock_);
  const std::uint64_t before = plan_.Contiguous();
  plan_.Wrote(at, at + size);
  received_ += size;
  if (target_.digest != nullptr && at == *target_.digested) {
    target_.digest->update(data, size);
    *target_.digested += size;
  }
  if (!CatchUpDigest()) {
    LOG_MAIN("download: the package file could not be read back for its digest");
    writeFailed_ = true;
    HaltLocked();
    return false;
  }
  if (plan_.Contiguous() > before) target_.arrived(plan_.Contiguous());
  const std::uint64_t now = std::min(target_.total, target_.start + received_);
  DownloadEngine::m_ulnow.store(static_cast<std::int32_t>(now / 1000), std::memory_order_relaxed);
  return true;
}

// Reads the file with a reader of its own, 1 MiB at a time, while the lock is held. Example: an
// extra writes 4-8 MiB first; when the stream's bytes reach 4 MiB, the contiguous start jumps to 8
// MiB and those 4 MiB are read back.
bool SpreadBody::CatchUpDigest() {
  if (target_.digest == nullptr || *target_.digested >= plan_.Contiguous()) return true;
  // Pieces that came before the bytes ahead of them are digested from the file once those have.
  platform::File reader;
  if (!reader.openRegularForReading(target_.file) ||
      !reader.seek(static_cast<std::int64_t>(*target_.digested), platform::SeekOrigin::kBegin)) {
    return false;
  }
  std::vector<char> buffer(1 << 20);
  while (*target_.digested < plan_.Contiguous()) {
    const auto wanted = std::min<std::uint64_t>(buffer.size(), plan_.Contiguous() - *target_.digested);
    const auto count = reader.read(buffer.data(), static_cast<std::size_t>(wanted));
    if (!count || *count == 0) return false;
    target_.digest->update(buffer.data(), *count);
    *target_.digested += *count;
  }
  return true;
}

// The range end is inclusive: span {0, 1048576} asks for 0-1048575. With If-Range, a server whose
// file changed answers 200 with the whole file, which Decide treats as another version or a
// refusal.
bool SpreadBody::FetchPiece(CURL* curl, ByteSpan span, TransferResult& failure) {
  PieceFetch fetch{*this, span};
  const std::string range = std::to_string(span.first) + "-" + std::to_string(span.end - 1);
  curl_slist* ifRange = curl_slist_append(nullptr, ("If-Range: " + target_.validator).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, target_.url.c_str());
  curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, ifRange);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &PieceFetch::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetch);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &PieceFetch::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetch);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kPieceBufferSize);
  target_.setTransferOptions(curl);
  const CURLcode code = curl_easy_perform(curl);
  // curl keeps a pointer to the header list, so the list is detached before it is freed.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(ifRange);
  // A transfer that ended early, short of span.end, is a failure even when curl reports success.
  if (code == CURLE_OK && fetch.use == PieceFetch::Use::kTake && fetch.next == span.end) return true;

  // A refusal makes curl report a write error, so an HTTP error is reported in its place.
  failure = {fetch.otherVersion                                          ? CURLE_RANGE_ERROR
             : code == CURLE_OK || fetch.use == PieceFetch::Use::kRefuse ? CURLE_HTTP_RETURNED_ERROR
                                                                         : code,
             fetch.answer.status};
  const std::lock_guard<std::mutex> hold(lock_);
  // Bytes already written are kept: a piece of 0-1 MiB stopped at 300 KiB gives back only [300
  // KiB, 1 MiB).
  plan_.GiveBack({fetch.next, span.end});
  if (fetch.otherVersion) {
    LOG_MAIN("download: bytes ", range, " came of another version of the package");
    versionChanged_ = true;
    HaltLocked();
  } else if (fetch.unwanted && !serverRefused_) {
    LOG_MAIN("download: the server refused another connection (HTTP status ", fetch.answer.status,
             "); no more are opened");
    serverRefused_ = true;
  } else if (!Halted()) {
    LOG_MAIN("download: bytes ", range, " stopped at ", fetch.next, ": ", DescribeTransfer(failure),
             "; another connection takes the rest");
  }
  changed_.notify_all();
  return false;
}

// Holds the lock except while waiting. The Done guard is destroyed before hold, so probeDone_ is
// set under the lock on every return.
void SpreadBody::Probe() {
  std::unique_lock<std::mutex> hold(lock_);
  struct Done {
    bool& done;
    ~Done() { done = true; }
  } done{probeDone_};
  const auto began = Clock::now();
  if (changed_.wait_until(hold, began + settings_.probe, [this] { return Halted(); })) return;
  const double alone = BytesPerSecond(received_, Clock::now() - began);
  // No extras unless the stream still runs, the server has not refused, and at least two pieces
  // remain unclaimed.
  if (!streamRunning_ || serverRefused_ || plan_.Unclaimed() < 2 * settings_.piece) return;
  const std::uint64_t before = received_;
  const auto second = Clock::now();
  StartExtras(1);
  if (changed_.wait_until(hold, second + settings_.probe, [this] { return Halted(); })) return;
  const double together = BytesPerSecond(received_ - before, Clock::now() - second);
  // Example: alone 2 MB/s and together 2.8 MB/s is below the 3 MB/s needed. Setting extrasWanted_
  // to 0 retires the running extra at its next claim.
  if (serverRefused_ || extrasRunning_ == 0 || together < kWorthwhileGain * alone) {
    LOG_MAIN("download: two connections bring ", MegabytesPerSecond(together), ", one brought ",
             MegabytesPerSecond(alone), ": one is enough");
    extrasWanted_ = 0;
    return;
  }
  // With maxConnections 4, two more join the first extra: the stream and three extras.
  StartExtras(settings_.maxConnections - 1 - extrasWanted_);
  LOG_MAIN("download: two connections bring ", MegabytesPerSecond(together), ", one brought ",
           MegabytesPerSecond(alone), ": ", 1 + extrasWanted_, " connections");
}

// extrasRunning_ is counted before each thread starts, so waiters never miss it. Indexes come from
// extrasWanted_, so lowering it retires the highest-indexed extras.
void SpreadBody::StartExtras(int count) {
  for (int i = 0; i < count; ++i) {
    ++extrasRunning_;
    extras_.emplace_back([this, index = extrasWanted_++] { RunExtra(index); });
  }
  mostConnections_ = std::max(mostConnections_, 1 + extrasRunning_);
}

// Claims under the lock and fetches outside it. The loop ends on a halt, a refusal, retirement, no
// piece left or any failed piece. A handle that cannot be made only lowers the count.
void SpreadBody::RunExtra(int index) {
  CURL* curl = curl_easy_init();
  for (TransferResult failure; curl != nullptr;) {
    std::optional<ByteSpan> span;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (Halted() || serverRefused_ || index >= extrasWanted_) break;
      span = plan_.Claim();
    }
    if (!span || !FetchPiece(curl, *span, failure)) break;
  }
  if (curl != nullptr) curl_easy_cleanup(curl);
  const std::lock_guard<std::mutex> hold(lock_);
  --extrasRunning_;
  changed_.notify_all();
}

TransferResult SpreadBody::FetchRest(CURL* curl) {
  TransferResult result;
  for (;;) {
    std::optional<ByteSpan> span;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Waits while extras hold every claim; wakes when work is given back, all extras have ended,
      // or the body halts.
      changed_.wait(hold, [this] { return Halted() || plan_.HasWork() || extrasRunning_ == 0; });
      if (Halted()) break;
      // Alone for good, it asks for the rest at once.
      span = plan_.Claim(extrasRunning_ == 0 && (serverRefused_ || probeDone_));
    }
    // No span means nothing remains to claim.
    if (!span) break;
    if (!FetchPiece(curl, *span, result)) {
      // The stream's own handle gives up at its first failure, but the others go on and take
      // what it left first: ending the try now would throw away their pieces past the gap. The
      // try ends with them, and the next one continues what has arrived.
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return Halted() || extrasRunning_ == 0; });
      if (plan_.Complete()) result = {};
      break;
    }
  }
  // HEADERDATA pointed at a PieceFetch that no longer exists.
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  Stop();
  return result;
}

void SpreadBody::Halt() {
  const std::lock_guard<std::mutex> hold(lock_);
  HaltLocked();
}

// The notify wakes every wait on changed_ so it can see the halt.
void SpreadBody::HaltLocked() {
  halted_ = true;
  changed_.notify_all();
}

// Also called by the destructor after FetchRest; the joinable checks leave a second call with only
// the halt to set.
void SpreadBody::Stop() {
  Halt();
  if (probe_.joinable()) probe_.join();
  // The probe, the only one to start extra connections, has ended.
  for (std::thread& extra : extras_) {
    if (extra.joinable()) extra.join();
  }
}

}  // namespace install
