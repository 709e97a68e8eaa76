/*
 * Wraps the plug-in's IInArchive: a constructor opens a file stream or takes the caller's stream,
 * creates the format's archive object and opens it with an open callback, keeping it only on
 * success. The queries read the item count and properties, each failing result becoming an
 * ArcException with the plug-in's code, and extraction hands a sorted index list to the plug-in
 * with the caller's extract callback.
 */
#include "arc7z/arc-input-archive.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-handler.h"
#include "arc7z/callback.h"
#include "arc7z/extract-callback.h"
#include "arc7z/file-streams.h"
#include "arc7z/item-names.h"
#include "arc7z/sevenzip-library.h"
#include "util/com-ptr.h"

namespace arc7z {

// Both open failures carry 110, the system's "cannot open the device or file" (ERROR_OPEN_FAILED):
// not the plug-in's answer, which for data of another format is only S_FALSE.
ArcInputArchive::ArcInputArchive(const ArcHandler& handler, const std::wstring& path) : format_(handler.format()) {
  auto stream = util::ComPtr<CInFileStream>::share(new CInFileStream);
  if (!stream->open(path)) {
    throw ArcException(L"Cannot open archive file '" + printableName(path) + L"'", 110);
  }
  // Unlike the stream constructor, the open callback here gets the file's path rather than
  // kNoFile.
  open(handler, stream.get(), util::ComPtr<OpenCallback>::share(new OpenCallback(handler, path)).get(), path);
}

ArcInputArchive::ArcInputArchive(const ArcHandler& handler, IInStream* stream, const std::wstring& displayName)
    : format_(handler.format()) {
  const auto callback =
      util::ComPtr<OpenCallback>::share(new OpenCallback(handler, displayName, OpenCallback::kNoFile));
  open(handler, stream, callback.get(), displayName);
}

void ArcInputArchive::open(const ArcHandler& handler, IInStream* stream, OpenCallback* callback,
                           const std::wstring& name) {
  auto archive = util::ComPtr<IInArchive>::adopt(handler.library().newInArchive(format_));
  // The object reaches archive_ only after Open returns kResultOk; on a throw the local pointer is
  // dropped with it.
  if (archive->Open(stream, nullptr, callback) != kResultOk) {
    throw ArcException(L"Cannot open archive '" + printableName(name) + L"'", 110);
  }
  archive_ = std::move(archive);
}

ArcInputArchive::~ArcInputArchive() = default;

ArcPropVariant ArcInputArchive::itemProperty(UInt32 index, PROPID propID) const {
  ArcPropVariant value;
  const HRESULT result = archive_->GetProperty(index, propID, &value);
  if (result != kResultOk) {
    throw ArcException(L"Could not retrieve property for item at index " + std::to_wstring(index), result);
  }
  return value;
}

bool ArcInputArchive::isItemFolder(UInt32 index) const {
  const ArcPropVariant value = itemProperty(index, kpidIsDir);
  // A missing property (an empty variant) means not a folder; a value of another type makes
  // getBool throw.
  return !value.isEmpty() && value.getBool();
}

UInt32 ArcInputArchive::itemsCount() const {
  UInt32 count = 0;
  const HRESULT result = archive_->GetNumberOfItems(&count);
  if (result != kResultOk) throw ArcException(L"Could not retrieve the number of items", result);
  return count;
}

UInt64 ArcInputArchive::declaredSize() const {
  UInt64 total = 0;
  const UInt32 count = itemsCount();
  for (UInt32 index = 0; index < count; ++index) {
    // An empty or signed size counts as 0, 32-bit and smaller sizes are widened, and a type that
    // kind() does not list, a floating one for example, makes this throw.
    const ArcPropVariant size = itemProperty(index, kpidSize);
    UInt64 bytes = 0;
    if (size.kind() == ArcPropKind::kUint64) {
      bytes = size.uhVal;
    } else if (size.isUInt32()) {
      bytes = size.getUInt32();
    }
    // The sizes are the package's word: added up past 64 bits, a total that wrapped around would
    // pass for a small package.
    total = bytes > std::numeric_limits<UInt64>::max() - total ? std::numeric_limits<UInt64>::max() : total + bytes;
  }
  // With total at the maximum minus 5 and an item of 10 bytes, 10 > 5 holds and the sum stays at
  // the maximum instead of wrapping to 4.
  return total;
}

void ArcInputArchive::extractItems(const std::vector<UInt32>& indices, ExtractCallback* callback) const {
  std::vector<UInt32> ascending(indices);  // the plug-in walks the list in order
  std::sort(ascending.begin(), ascending.end());
  const UInt32* list = ascending.empty() ? nullptr : ascending.data();
  // In 7-Zip's interface a null list with the count 0xFFFFFFFF means every item, which is how an
  // empty `indices` asks for all.
  const auto count = ascending.empty() ? 0xFFFFFFFFu : static_cast<UInt32>(ascending.size());
  // A test mode of 0 has the items really written through the callback.
  const HRESULT result = archive_->Extract(list, count, 0, static_cast<IArchiveExtractCallback*>(callback));
  if (result != kResultOk) throw ArcException(callback->errorMessage(), result);
}

}  // namespace arc7z
