#include "arc7z/arc-input-archive.h"

#include <algorithm>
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
  auto archive = util::ComPtr<IInArchive>::adopt(handler.library().newInArchive(format_));
  auto openCallback = util::ComPtr<OpenCallback>::share(new OpenCallback(handler, path));
  if (archive->Open(stream.get(), nullptr, openCallback.get()) != kResultOk) {
    throw ArcException(L"Cannot open archive '" + printableName(path) + L"'", 110);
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
  return !value.isEmpty() && value.getBool();
}

UInt32 ArcInputArchive::itemsCount() const {
  UInt32 count = 0;
  const HRESULT result = archive_->GetNumberOfItems(&count);
  if (result != kResultOk) throw ArcException(L"Could not retrieve the number of items", result);
  return count;
}

void ArcInputArchive::extractItems(const std::vector<UInt32>& indices, ExtractCallback* callback) const {
  std::vector<UInt32> ascending(indices);  // the plug-in walks the list in order
  std::sort(ascending.begin(), ascending.end());
  const UInt32* list = ascending.empty() ? nullptr : ascending.data();
  const auto count = ascending.empty() ? 0xFFFFFFFFu : static_cast<UInt32>(ascending.size());
  const HRESULT result = archive_->Extract(list, count, 0, static_cast<IArchiveExtractCallback*>(callback));
  if (result != kResultOk) throw ArcException(callback->errorMessage(), result);
}

}  // namespace arc7z
