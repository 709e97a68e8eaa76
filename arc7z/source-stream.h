#pragma once
// An archive read from bytes that are not simply a file: a package still arriving from the
// network, say. ByteSource gives the bytes; CSourceInStream is the plug-in's input stream over it.
#include <atomic>
#include <mutex>
#include <string>

#include "arc7z/sevenzip.h"

namespace arc7z {

// Where an archive's bytes come from when they are not simply a file: reads may block until the
// bytes exist, and fail with the reason when they never will. Reads come from the thread that
// unpacks or from the plug-in's decoder threads; decoders of several parts of one archive read at
// once, each through a stream of its own. A read that waits is also how an
// unpacking is cancelled: it fails (E_ABORT, say) with the reason, which the unpacking reports.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The archive's whole length, known before any read.
  virtual UInt64 size() const = 0;
  // Reads up to `size` bytes at `offset` (offset + size <= size()); may return fewer, but at least
  // one unless it fails. S_OK, or an error result whose text lastError() gives.
  virtual HRESULT readAt(UInt64 offset, void* data, UInt32 size, UInt32* processed) = 0;
  virtual std::wstring lastError() const = 0;
  // Returns once the byte at `offset` is there to read, or once it never will be (a read then
  // says why). Decoders of later parts of the archive wait here for their turn instead of reading
  // ahead of what has arrived. A source that holds all its bytes returns at once.
  virtual void awaitArrival(UInt64 offset) { static_cast<void>(offset); }
  // Every awaitArrival, now and later, returns at once: the unpacking has failed, and decoders
  // still waiting for their turn are to hear of it now, not when their bytes come.
  virtual void endWaits() {}
};

class CSourceInStream : public IInStream, public IStreamGetSize {
 public:
  // `source` must outlive the stream and every archive opened from it.
  explicit CSourceInStream(ByteSource& source) : source_(source) {}
  CSourceInStream(const CSourceInStream&) = delete;
  CSourceInStream& operator=(const CSourceInStream&) = delete;

  HRESULT ARC7Z_STDCALL QueryInterface(const GUID& iid, void** object) override;
  RefCount ARC7Z_STDCALL AddRef() override;
  RefCount ARC7Z_STDCALL Release() override;
  HRESULT ARC7Z_STDCALL Read(void* data, UInt32 size, UInt32* processedSize) override;
  HRESULT ARC7Z_STDCALL Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) override;
  HRESULT ARC7Z_STDCALL GetSize(UInt64* size) override;

  // The first read that failed: the source's result (kResultOk while none has) and its text. The
  // plug-in may report such a failure as damaged data; this is what really happened.
  HRESULT failureCode() const;
  std::wstring failureText() const;

 protected:
  virtual ~CSourceInStream();

 private:
  std::atomic<UInt32> references_{0};
  ByteSource& source_;
  // The plug-in moves and reads one stream from one thread at a time, as it does a file's.
  UInt64 position_ = 0;
  mutable std::mutex failureLock_;
  HRESULT failureCode_ = kResultOk;
  std::wstring failureText_;
};

}  // namespace arc7z
