#include "arc7z/source-stream.h"

#include <algorithm>
#include <limits>

#include "arc7z/file-streams.h"

namespace arc7z {

CSourceInStream::~CSourceInStream() = default;

HRESULT ARC7Z_STDCALL CSourceInStream::QueryInterface(const GUID& iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream) {
    *object = static_cast<IInStream*>(this);
  } else if (iid == IID_IStreamGetSize) {
    *object = static_cast<IStreamGetSize*>(this);
  } else {
    *object = nullptr;
    return kErrorNoInterface;
  }
  AddRef();
  return kResultOk;
}

RefCount ARC7Z_STDCALL CSourceInStream::AddRef() { return ++references_; }

RefCount ARC7Z_STDCALL CSourceInStream::Release() {
  const UInt32 left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ARC7Z_STDCALL CSourceInStream::Read(void* data, UInt32 size, UInt32* processedSize) {
  if (processedSize != nullptr) *processedSize = 0;
  const UInt64 total = source_.size();
  if (size == 0 || position_ >= total) return kResultOk;
  const auto asked = static_cast<UInt32>(std::min<UInt64>({size, total - position_, kMaxTransfer}));
  UInt32 count = 0;
  HRESULT result = kErrorFail;
  std::wstring text;
  try {
    result = source_.readAt(position_, data, asked, &count);
    // Nothing at all, or more than asked for, would make the plug-in read past what it holds.
    if (result == kResultOk && (count == 0 || count > asked)) {
      result = kErrorFail;
      text = L"The archive's source broke off at byte " + std::to_wstring(position_);
    } else if (result != kResultOk) {
      text = source_.lastError();
    }
  } catch (...) {  // nothing may cross the plug-in: the source's failure is a read error like any
    result = kErrorFail;
  }
  if (result != kResultOk) {
    // A result that reads as success would let the plug-in go on with bytes it does not have.
    if (result > 0) result = kErrorFail;
    const std::lock_guard<std::mutex> lock(failureLock_);
    if (failureCode_ == kResultOk) {
      failureCode_ = result;
      failureText_ = text.empty() ? L"Cannot read the archive at byte " + std::to_wstring(position_) : text;
    }
    return result;
  }
  position_ += count;
  if (processedSize != nullptr) *processedSize = count;
  return kResultOk;
}

HRESULT ARC7Z_STDCALL CSourceInStream::Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) {
  Int64 base = 0;
  switch (seekOrigin) {
    case 0: break;
    case 1: base = static_cast<Int64>(position_); break;
    case 2: base = static_cast<Int64>(source_.size()); break;
    default: return kErrorInvalidFunction;
  }
  // Past the end is allowed (a read there gives nothing); before the start is not.
  const bool beforeStart = offset < 0 && UInt64{0} - static_cast<UInt64>(offset) > static_cast<UInt64>(base);
  if (beforeStart || (offset > 0 && offset > std::numeric_limits<Int64>::max() - base)) return kErrorInvalidFunction;
  position_ = static_cast<UInt64>(base + offset);
  if (newPosition != nullptr) *newPosition = position_;
  return kResultOk;
}

HRESULT ARC7Z_STDCALL CSourceInStream::GetSize(UInt64* size) {
  *size = source_.size();
  return kResultOk;
}

HRESULT CSourceInStream::failureCode() const {
  const std::lock_guard<std::mutex> lock(failureLock_);
  return failureCode_;
}

std::wstring CSourceInStream::failureText() const {
  const std::lock_guard<std::mutex> lock(failureLock_);
  return failureText_;
}

}  // namespace arc7z
