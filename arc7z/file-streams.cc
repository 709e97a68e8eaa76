/*
 * Adapts platform::File to the COM-style stream interfaces 7-Zip calls: reads, seeks and status
 * queries pass straight to the file, and every system error becomes an HRESULT through resultOf.
 * Each stream counts its own references and deletes itself when the count reaches zero. The output
 * stream also remembers the first write, resize or close failure and the number of bytes written,
 * which the extraction reads back after 7-Zip has finished with the stream.
 */
#include "arc7z/file-streams.h"

#include <algorithm>

#include "arc7z/arc-exception.h"
#include "arc7z/file-utils.h"
#include "platform/encoding.h"

namespace arc7z {
namespace {

HRESULT resultOf(const platform::Error& error) {
  // An error with no system number still fails, as kErrorFail, rather than being turned into a
  // result built from code 0.
  return error.code == 0 ? kErrorFail : resultFromErrorNumber(error.code);
}

HRESULT seekFile(platform::File& file, Int64 offset, UInt32 seekOrigin, UInt64* newPosition) {
  // 7-Zip's origins 0, 1 and 2 are begin, current and end; anything above, such as 3, is refused
  // before the file is touched.
  if (seekOrigin > 2) return kErrorInvalidFunction;
  const auto origin = seekOrigin == 0   ? platform::SeekOrigin::kBegin
                      : seekOrigin == 1 ? platform::SeekOrigin::kCurrent
                                        : platform::SeekOrigin::kEnd;
  platform::Error error;
  const auto position = file.seek(offset, origin, &error);
  if (!position) return resultOf(error);
  if (newPosition != nullptr) *newPosition = *position;
  return kResultOk;
}

}  // namespace

CInFileStream::~CInFileStream() = default;

HRESULT ARC7Z_STDCALL CInFileStream::QueryInterface(const GUID& iid, void** object) {
  // Each interface is handed out as the cast of this to that base, since multiple inheritance
  // gives each base its own address; IUnknown shares the IInStream one.
  if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream) {
    *object = static_cast<IInStream*>(this);
  } else if (iid == IID_IStreamGetSize) {
    *object = static_cast<IStreamGetSize*>(this);
  } else if (iid == IID_IStreamGetProps) {
    *object = static_cast<IStreamGetProps*>(this);
  } else if (iid == IID_IStreamGetProps2) {
    *object = static_cast<IStreamGetProps2*>(this);
  } else {
    *object = nullptr;
    return kErrorNoInterface;
  }
  // A successful query returns a new reference that the caller must Release.
  AddRef();
  return kResultOk;
}

RefCount ARC7Z_STDCALL CInFileStream::AddRef() { return ++references_; }

RefCount ARC7Z_STDCALL CInFileStream::Release() {
  // The value from the atomic decrement decides the delete, so when two threads release at once
  // only the one that reaches 0 deletes.
  const UInt32 left = --references_;
  if (left == 0) delete this;
  return left;
}

bool CInFileStream::open(const std::wstring& path, platform::Error* error) {
  return file_.openForReading(platform::WideToUtf8(path), error);
}

HRESULT ARC7Z_STDCALL CInFileStream::Read(void* data, UInt32 size, UInt32* processedSize) {
  // Cleared first so that a failed read reports no bytes taken.
  if (processedSize != nullptr) *processedSize = 0;
  platform::Error error;
  // At most kMaxTransfer bytes per call: a 10 MiB request returns at most 4 MiB, and the count
  // tells the caller how much arrived.
  const auto count = file_.read(data, std::min(size, kMaxTransfer), &error);
  if (!count) return resultOf(error);
  if (processedSize != nullptr) *processedSize = static_cast<UInt32>(*count);
  return kResultOk;
}

HRESULT ARC7Z_STDCALL CInFileStream::Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) {
  return seekFile(file_, offset, seekOrigin, newPosition);
}

HRESULT ARC7Z_STDCALL CInFileStream::GetSize(UInt64* size) {
  platform::Error error;
  const auto status = file_.status(&error);
  if (!status) return resultOf(error);
  *size = status->size;
  return kResultOk;
}

HRESULT ARC7Z_STDCALL CInFileStream::GetProps(UInt64* size, FILETIME* cTime, FILETIME* aTime, FILETIME* mTime,
                                              UInt32* attrib) {
  platform::Error error;
  const auto status = file_.status(&error);
  if (!status) return resultOf(error);
  if (size != nullptr) *size = status->size;
  // cTime is filled from the status-change time, which is not a creation time.
  if (cTime != nullptr) *cTime = fileTimeFromNanoseconds(status->changeTime);
  if (aTime != nullptr) *aTime = fileTimeFromNanoseconds(status->accessTime);
  if (mTime != nullptr) *mTime = fileTimeFromNanoseconds(status->modificationTime);
  if (attrib != nullptr) *attrib = attributesOf(*status);
  return kResultOk;
}

HRESULT ARC7Z_STDCALL CInFileStream::GetProps2(CStreamFileProps* props) {
  platform::Error error;
  const auto status = file_.status(&error);
  if (!status) return resultOf(error);
  props->Size = status->size;
  // Device and inode together identify the file; the inode goes wholly into the low half.
  props->VolID = status->device;
  props->FileID_Low = status->inode;
  props->FileID_High = 0;
  // The count feeds 7-Zip's hard-link detection when it adds files; this layer only reads archives.
  props->NumLinks = 1;
  props->Attrib = attributesOf(*status);
  props->CTime = fileTimeFromNanoseconds(status->changeTime);
  props->ATime = fileTimeFromNanoseconds(status->accessTime);
  props->MTime = fileTimeFromNanoseconds(status->modificationTime);
  return kResultOk;
}

COutFileStream::~COutFileStream() = default;

HRESULT ARC7Z_STDCALL COutFileStream::QueryInterface(const GUID& iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_ISequentialOutStream || iid == IID_IOutStream) {
    *object = static_cast<IOutStream*>(this);
    AddRef();
    return kResultOk;
  }
  *object = nullptr;
  return kErrorNoInterface;
}

RefCount ARC7Z_STDCALL COutFileStream::AddRef() { return ++references_; }

RefCount ARC7Z_STDCALL COutFileStream::Release() {
  const UInt32 left = --references_;
  if (left == 0) delete this;
  return left;
}

bool COutFileStream::open(const std::wstring& path, platform::Error* error) {
  return file_.createReplacing(platform::WideToUtf8(path), error);
}

HRESULT ARC7Z_STDCALL COutFileStream::Write(const void* data, UInt32 size, UInt32* processedSize) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  UInt32 written = 0;
  HRESULT result = kResultOk;
  // Writes in slices of at most kMaxTransfer until everything is taken: 10 MiB goes as 4, 4 and 2
  // MiB.
  while (written < size) {
    platform::Error error;
    const auto count = file_.write(bytes + written, std::min(size - written, kMaxTransfer), &error);
    if (!count) {
      // Only the first failure is kept, so the reason reported is the earliest one.
      if (failure_.code == 0) failure_ = error;
      result = resultOf(error);
      break;
    }
    // A write that accepts nothing ends the loop instead of spinning; the shortfall then shows
    // only in processedSize, with kResultOk.
    if (*count == 0) break;
    written += static_cast<UInt32>(*count);
  }
  // Bytes written before a failure are still counted.
  processed_ += written;
  if (processedSize != nullptr) *processedSize = written;
  return result;
}

HRESULT ARC7Z_STDCALL COutFileStream::Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) {
  return seekFile(file_, offset, seekOrigin, newPosition);
}

HRESULT ARC7Z_STDCALL COutFileStream::SetSize(UInt64 newSize) {
  // Truncating by handle leaves the file position alone, wherever it is. A size the disk refuses
  // (no space, a file too large for the file system) is the reason the extraction then reports.
  platform::Error error;
  if (file_.truncate(newSize, &error)) return kResultOk;
  if (failure_.code == 0) failure_ = error;
  return resultOf(error);
}

HRESULT COutFileStream::setModificationTime(FILETIME time) {
  platform::Error error;
  // FILETIME's 100-ns ticks since 1601 become Unix nanoseconds for the platform call.
  return file_.setModificationTime(nanosecondsFromFileTime(time), &error) ? kResultOk : resultOf(error);
}

HRESULT COutFileStream::setPermissions(UInt32 mode) {
  platform::Error error;
  return file_.setPermissions(mode, &error) ? kResultOk : resultOf(error);
}

HRESULT COutFileStream::close() {
  platform::Error error;
  if (file_.close(&error)) return kResultOk;
  // A delayed write error (a full disk on a network file system) shows only here.
  if (failure_.code == 0) failure_ = error;
  return resultOf(error);
}

}  // namespace arc7z
