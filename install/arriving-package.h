#pragma once
// The package file while it downloads, as the archive layer reads it. The body arrives in order;
// the header region, and any part read far ahead of the download, are fetched by requests of
// their own and kept in memory. A read of bytes that have not arrived waits for them; a download
// that fails, or starts over with another version, wakes every waiting read with its reason.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "arc7z/source-stream.h"
#include "install/download-engine.h"
#include "platform/file.h"

namespace install {

class ArrivingPackage : public arc7z::ByteSource, public PackageArrival {
 public:
  // Fetches bytes [first, last] of the same version of the package, or says why not.
  using RangeFetch =
      std::function<std::optional<std::string>(std::uint64_t first, std::uint64_t last, std::string& failure)>;

  // Reads ahead of the body by at least this much fetch the bytes instead of waiting.
  static constexpr std::uint64_t kFetchAhead = std::uint64_t{8} << 20;
  // At most this much of the package is held in memory.
  static constexpr std::uint64_t kMemoryLimit = std::uint64_t{16} << 20;

  // `file` holds the package's first `arrived` bytes of `total`.
  ArrivingPackage(std::string file, std::uint64_t total, std::uint64_t arrived, RangeFetch fetch);

  // Bytes already in hand at `offset`, such as the header region.
  void Hold(std::uint64_t offset, std::string bytes);
  // The body download has begun: a read just ahead of it now waits instead of fetching.
  void BodyStarted();
  // The body download has ended, whole or not: no byte past those arrived will come.
  void BodyEnded();
  // Every waiting and later read fails with `reason`.
  void Fail(const std::string& reason);
  // The reader has stopped: the download may end.
  void Abandon() { abandoned_ = true; }
  bool HasStartedOver() const;
  // True once a read has failed, or will, for a reason of the source's own.
  bool Failed() const;

  arc7z::UInt64 size() const override { return total_; }
  arc7z::HRESULT readAt(arc7z::UInt64 offset, void* data, arc7z::UInt32 size, arc7z::UInt32* processed) override;
  std::wstring lastError() const override;
  // Waits for the body to bring the byte at `offset` (or for the download's end or failure),
  // without fetching ahead of it: a later folder's decoder would otherwise fetch its bytes a
  // second time.
  void awaitArrival(arc7z::UInt64 offset) override;
  void endWaits() override;

  void Arrived(std::uint64_t bytes) override;
  void StartedOver() override;
  bool Abandoned() const override { return abandoned_; }

 private:
  // Under the lock: copies from a held piece at `offset`; false when none holds it.
  bool CopyHeld(std::uint64_t offset, void* data, arc7z::UInt32 size, arc7z::UInt32* processed) const;
  // Where the held pieces after `offset` begin (or the end), which a fetch must stop short of.
  std::uint64_t NextHeldFrom(std::uint64_t offset) const;
  // Fetches [offset, ...) into a held piece, the lock released meanwhile; false with failure_ set.
  bool FetchAt(std::unique_lock<std::mutex>& lock, std::uint64_t offset, arc7z::UInt32 size);
  arc7z::HRESULT ReadFile(std::uint64_t offset, void* data, arc7z::UInt32 size, arc7z::UInt32* processed);

  const std::string file_;
  const std::uint64_t total_;
  const RangeFetch fetch_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t arrived_;
  bool bodyStarted_ = false;
  bool bodyEnded_ = false;
  bool waitsEnded_ = false;
  bool startedOver_ = false;
  std::optional<std::string> failure_;
  std::map<std::uint64_t, std::string> held_;  // by offset, never overlapping
  std::uint64_t heldBytes_ = 0;
  std::atomic<bool> abandoned_{false};

  std::mutex fileLock_;  // the reader's position is the file's own
  platform::File reader_;
};

}  // namespace install
