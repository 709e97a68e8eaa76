/*
 * Serves the archive layer's reads of a package that is still downloading, from one of three
 * places: held in-memory pieces (the header region, or fetches far ahead), the partly written file
 * below `arrived_`, or a fresh range fetch. When none of these applies, a read waits on
 * `changed_`. The download side calls `BodyStarted`, `Arrived`, `BodyEnded`, `Fail` and
 * `StartedOver`; all but `BodyStarted` wake waiters. State is guarded by `lock_`, while file I/O
 * takes only `fileLock_`, so a slow disk read does not block the download's updates. A failure is
 * sticky, and its first reason wins.
 */
#include "install/arriving-package.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/encoding.h"

namespace install {
namespace {

// A fetch ahead asks for at least this much: the plug-in reads in small blocks, and a request per
// block would cost a round trip each.
constexpr std::uint64_t kFetchPiece = std::uint64_t{1} << 20;

}  // namespace

// Clamping to `total` keeps a stale count from claiming bytes beyond the package.
ArrivingPackage::ArrivingPackage(std::string file, std::uint64_t total, std::uint64_t arrived, RangeFetch fetch)
    : file_(std::move(file)), total_(total), fetch_(std::move(fetch)), arrived_(std::min(arrived, total)) {}

void ArrivingPackage::Hold(std::uint64_t offset, std::string bytes) {
  const std::lock_guard<std::mutex> guard(lock_);
  heldBytes_ += bytes.size();
  held_.emplace(offset, std::move(bytes));
}

void ArrivingPackage::BodyStarted() {
  const std::lock_guard<std::mutex> guard(lock_);
  bodyStarted_ = true;
}

void ArrivingPackage::BodyEnded() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    bodyEnded_ = true;
  }
  changed_.notify_all();
}

void ArrivingPackage::Fail(const std::string& reason) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // Only the first reason is kept; later failures leave the message unchanged.
    if (!failure_) failure_ = reason;
  }
  changed_.notify_all();
}

bool ArrivingPackage::HasStartedOver() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return startedOver_;
}

bool ArrivingPackage::Failed() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return failure_.has_value();
}

void ArrivingPackage::Arrived(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // `max` keeps a late, smaller report from moving `arrived_` back; `min` caps it at the package
    // size.
    arrived_ = std::max(arrived_, std::min(bytes, total_));
  }
  changed_.notify_all();
}

void ArrivingPackage::StartedOver() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    startedOver_ = true;
    // Starting over also counts as a failure, so waiting and later reads end instead of mixing two
    // versions.
    if (!failure_) failure_ = "the package changed on the server while it downloaded";
  }
  changed_.notify_all();
}

std::wstring ArrivingPackage::lastError() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return platform::Utf8ToWide(failure_.value_or("the package could not be read"));
}

void ArrivingPackage::awaitArrival(arc7z::UInt64 offset) {
  std::unique_lock<std::mutex> lock(lock_);
  // Waking when the body has not started, or the offset is past the end, means this never waits
  // for bytes that no download will bring.
  changed_.wait(lock, [&] {
    arc7z::UInt32 none = 0;
    unsigned char byte = 0;
    return !bodyStarted_ || bodyEnded_ || waitsEnded_ || failure_ || offset < arrived_ || offset >= total_ ||
           CopyHeld(offset, &byte, 1, &none);
  });
}

void ArrivingPackage::endWaits() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    waitsEnded_ = true;
  }
  changed_.notify_all();
}

bool ArrivingPackage::CopyHeld(std::uint64_t offset, void* data, arc7z::UInt32 size, arc7z::UInt32* processed) const {
  // Steps back from `upper_bound` to the last piece starting at or before `offset`. With pieces at
  // 0 (100 bytes) and 500, offset 120 finds the piece at 0 with `into` = 120, so nothing is
  // copied. A hit may copy fewer than `size` bytes, ending at the piece's end.
  auto piece = held_.upper_bound(offset);
  if (piece == held_.begin()) return false;
  --piece;
  const std::uint64_t into = offset - piece->first;
  if (into >= piece->second.size()) return false;
  const auto count = static_cast<arc7z::UInt32>(std::min<std::uint64_t>(size, piece->second.size() - into));
  std::memcpy(data, piece->second.data() + into, count);
  *processed = count;
  return true;
}

std::uint64_t ArrivingPackage::NextHeldFrom(std::uint64_t offset) const {
  const auto next = held_.upper_bound(offset);
  return next == held_.end() ? total_ : next->first;
}

bool ArrivingPackage::FetchAt(std::unique_lock<std::mutex>& lock, std::uint64_t offset, arc7z::UInt32 size) {
  // Stops short of the next held piece so pieces never overlap. For example, offset 10 MiB, size
  // 64 KiB and the next piece at 10.5 MiB give `end` = 10.5 MiB instead of 11 MiB.
  const std::uint64_t end = std::min(NextHeldFrom(offset), offset + std::max<std::uint64_t>(size, kFetchPiece));
  heldBytes_ += end - offset;  // counted now, so that two fetches at once cannot pass the limit
  lock.unlock();
  std::string failure;
  // The range is inclusive, hence `end - 1`.
  std::optional<std::string> bytes = fetch_(offset, end - 1, failure);
  lock.lock();
  if (!bytes) {
    heldBytes_ -= end - offset;
    if (!failure_) failure_ = failure;
    changed_.notify_all();
    return false;
  }
  held_.emplace(offset, std::move(*bytes));
  return true;
}

arc7z::HRESULT ArrivingPackage::ReadFile(std::uint64_t offset, void* data, arc7z::UInt32 size,
                                         arc7z::UInt32* processed) {
  // `seek` and `read` share one file position, so concurrent reads must not interleave here.
  const std::lock_guard<std::mutex> guard(fileLock_);
  platform::Error error;
  if (!reader_.isOpen() && !reader_.openRegularForReading(file_, &error)) {
    Fail("the package file cannot be read: " + error.message);
    return arc7z::kErrorFail;
  }
  const auto read = reader_.seek(static_cast<std::int64_t>(offset), platform::SeekOrigin::kBegin, &error)
                        ? reader_.read(data, size, &error)
                        : std::nullopt;
  // A zero-byte read of bytes counted as arrived means the file is shorter than the download
  // reported.
  if (!read || *read == 0) {
    Fail("the package file cannot be read: " + (read ? std::string("it is shorter than downloaded") : error.message));
    return arc7z::kErrorFail;
  }
  *processed = static_cast<arc7z::UInt32>(*read);
  return arc7z::kResultOk;
}

arc7z::HRESULT ArrivingPackage::readAt(arc7z::UInt64 offset, void* data, arc7z::UInt32 size, arc7z::UInt32* processed) {
  *processed = 0;
  if (size == 0) return arc7z::kResultOk;
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    if (failure_) return arc7z::kErrorFail;
    if (CopyHeld(offset, data, size, processed)) return arc7z::kResultOk;
    if (offset < arrived_) {
      // The count is clipped at `arrived_`, so the file read never reaches bytes not yet written.
      const auto count = static_cast<arc7z::UInt32>(std::min<std::uint64_t>(size, arrived_ - offset));
      lock.unlock();
      return ReadFile(offset, data, count, processed);
    }
    // Before the body starts, every miss fetches; afterwards, only reads at least `kFetchAhead`
    // past `arrived_` do, and nearer ones wait for the body.
    const bool farAhead = !bodyStarted_ || offset >= arrived_ + kFetchAhead;
    if (farAhead && heldBytes_ + std::max<std::uint64_t>(size, kFetchPiece) <= kMemoryLimit) {
      if (!FetchAt(lock, offset, size)) return arc7z::kErrorFail;
      continue;
    }
    // With no body under way and no room to fetch, nothing could bring these bytes.
    if (!bodyStarted_) {
      failure_ = "the archive's header needs more of the package than can be fetched ahead of its body";
      return arc7z::kErrorFail;
    }
    if (bodyEnded_) {
      failure_ = "the package ended at byte " + std::to_string(arrived_) + " of " + std::to_string(total_);
      return arc7z::kErrorFail;
    }
    // Woken by `Arrived`, `BodyEnded`, `Fail`, `StartedOver`, `endWaits` or a failed fetch, then
    // every check is made again.
    changed_.wait(lock);
  }
}

}  // namespace install
