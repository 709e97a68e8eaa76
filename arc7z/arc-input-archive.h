#pragma once
// An archive file opened by the plug-in, with its items' properties and extraction.
#include <string>
#include <vector>

#include "arc7z/arc-propvariant.h"
#include "arc7z/sevenzip.h"
#include "util/com-ptr.h"

namespace arc7z {

class ArcHandler;
class ExtractCallback;
class OpenCallback;
struct ArcFormat;

class ArcInputArchive {
 public:
  // Opens the archive with the handler's format and settings, or throws ArcException.
  ArcInputArchive(const ArcHandler& handler, const std::wstring& path);
  // The same for an archive that is no file: the plug-in reads `stream`, `displayName` names the
  // archive in error texts, and no volume can lie beside it.
  ArcInputArchive(const ArcHandler& handler, IInStream* stream, const std::wstring& displayName);
  ArcInputArchive(const ArcInputArchive&) = delete;
  ArcInputArchive& operator=(const ArcInputArchive&) = delete;
  virtual ~ArcInputArchive();

  ArcPropVariant itemProperty(UInt32 index, PROPID propID) const;
  bool isItemFolder(UInt32 index) const;
  UInt32 itemsCount() const;
  // The sum of the items' sizes as the archive declares them, at most the largest UInt64.
  UInt64 declaredSize() const;
  // Extracts the listed items (all of them for an empty list) through `callback`; throws the
  // callback's last error text with 7-Zip's result when that is not kResultOk.
  void extractItems(const std::vector<UInt32>& indices, ExtractCallback* callback) const;
  const ArcFormat& format() const { return format_; }

 private:
  void open(const ArcHandler& handler, IInStream* stream, OpenCallback* callback, const std::wstring& name);

  util::ComPtr<IInArchive> archive_;
  const ArcFormat& format_;
};

}  // namespace arc7z
