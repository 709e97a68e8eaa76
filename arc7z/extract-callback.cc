/*
 * Writes extracted archive items to disk for 7-Zip's extraction callbacks and controls where each
 * item may land. For each item, GetStream reads the path and properties and finds a place inside
 * the output folder that no existing link leads out of and no protected path covers. It claims
 * that place in the shared WrittenPlaces, then opens a temporary ".cvl-part" file beside it or
 * moves a staged file there. SetOperationResult then sets the time and mode and renames the
 * temporary file into place. run brackets the whole job: begin removes an old completion file,
 * complete flushes and moves the held completion file last, abandon discards what is unfinished,
 * and folder permissions are applied at the end either way.
 */
#include "arc7z/extract-callback.h"

#include <algorithm>
#include <utility>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-handler.h"
#include "arc7z/arc-input-archive.h"
#include "arc7z/arc-propvariant.h"
#include "arc7z/file-streams.h"
#include "arc7z/file-utils.h"
#include "arc7z/item-names.h"
#include "platform/durable.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "platform/file.h"

namespace arc7z {
namespace {

std::string utf8(const std::wstring& path) { return platform::WideToUtf8(path); }

// Windows' ERROR_DISK_FULL as a result code.
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);

constexpr wchar_t kCannotWrite[] = L"Cannot write output file ";
// POSIX file-type bits of a mode; 0120000 is the symbolic-link type.
constexpr UInt32 kModeTypeMask = 0170000;
constexpr UInt32 kModeSymlink = 0120000;
// Short enough that the temporary name stays within a file name's 255 bytes.
constexpr std::size_t kTempStemLength = 40;

// Folder part of a '/'-separated relative path: "a/b/c.txt" gives "a/b", and "c.txt" gives an
// empty string.
std::wstring parentOf(const std::wstring& relativePath) {
  const auto last = relativePath.rfind(L'/');
  return last == std::wstring::npos ? std::wstring() : relativePath.substr(0, last);
}

// A non-empty folder gets a trailing separator so relative paths can be appended directly; an
// empty folder stays empty and stands for the current folder.
std::wstring withSeparator(std::wstring folder) {
  if (!folder.empty() && !platform::IsFolderSeparator(folder.back())) folder += L'/';
  return folder;
}

}  // namespace

// Claims place only if neither it nor alsoFree is already taken. The check and the insert happen
// under one lock, so two threads cannot both claim the same place. alsoFree is checked but not
// claimed.
bool WrittenPlaces::take(const std::string& place, const std::string& alsoFree) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (taken_.contains(place) || taken_.contains(alsoFree)) return false;
  taken_.insert(place);
  return true;
}

// Claims unconditionally, for a place already known to be this callback's.
void WrittenPlaces::take(const std::string& place) {
  const std::lock_guard<std::mutex> hold(lock_);
  taken_.insert(place);
}

ExtractCallback::~ExtractCallback() = default;

HRESULT ARC7Z_STDCALL ExtractCallback::QueryInterface(const GUID& iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IProgress || iid == IID_IArchiveExtractCallback) {
    *object = static_cast<IArchiveExtractCallback*>(this);
  } else if (iid == IID_ICompressProgressInfo) {
    *object = static_cast<ICompressProgressInfo*>(this);
  } else if (iid == IID_ICryptoGetTextPassword) {
    *object = static_cast<ICryptoGetTextPassword*>(this);
  } else {
    *object = nullptr;
    return kErrorNoInterface;
  }
  addReference();
  return kResultOk;
}

HRESULT ARC7Z_STDCALL ExtractCallback::SetTotal(UInt64 total) {
  try {
    if (handler_.totalHook()) handler_.totalHook()(total);
    return kResultOk;
  } catch (...) {
    return answerCurrentException(kErrorAbort);
  }
}

HRESULT ARC7Z_STDCALL ExtractCallback::SetCompleted(const UInt64* completeValue) {
  // A stop request is checked before the hook, so it aborts at the next progress report.
  if (stopped()) return kErrorAbort;
  try {
    if (handler_.progressHook() && completeValue != nullptr) handler_.progressHook()(*completeValue);
    return kResultOk;
  } catch (...) {
    return answerCurrentException(kErrorAbort);
  }
}

HRESULT ARC7Z_STDCALL ExtractCallback::SetRatioInfo(const UInt64* inSize, const UInt64* outSize) {
  try {
    if (handler_.ratioHook() && inSize != nullptr && outSize != nullptr) {
      handler_.ratioHook()(*inSize, *outSize);
    }
    return kResultOk;
  } catch (...) {
    return answerCurrentException(kErrorAbort);
  }
}

HRESULT ARC7Z_STDCALL ExtractCallback::CryptoGetTextPassword(BSTR* password) {
  return providePassword(password, kErrorFail);
}

FileExtractCallback::FileExtractCallback(const ArcHandler& handler, const ArcInputArchive& inputArchive,
                                         const std::wstring& archivePath, const std::wstring& outputFolder,
                                         ExtractSafeguards safeguards)
    : ExtractCallback(handler, inputArchive),
      archivePath_(archivePath),
      outputFolder_(withSeparator(outputFolder)),
      safeguards_(std::move(safeguards)),
      umask_(platform::ProcessUmask()) {}

FileExtractCallback::~FileExtractCallback() = default;

HRESULT ARC7Z_STDCALL FileExtractCallback::GetStream(UInt32 index, ISequentialOutStream** outStream,
                                                     Int32 askExtractMode) {
  try {
    return prepareItem(index, outStream, askExtractMode);
  } catch (...) {
    return answerCurrentException(kErrorFail);
  }
}

// The previous item's state is reset first: an unfinished temporary file is removed, so an item
// 7-Zip never finished leaves no part file behind. An item that is only tested or skipped has just
// its path read and gets no stream.
HRESULT FileExtractCallback::prepareItem(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) {
  *outStream = nullptr;
  discardCurrentFile();
  itemReady_ = false;
  isCompletionFile_ = false;
  if (stopped()) return kErrorAbort;

  if (!readItemPath(index)) return kErrorFail;
  if (askExtractMode != kAskExtract) return kResultOk;
  if (!readItemProperties(index)) return kErrorFail;
  const auto place = findPlace();
  // findPlace has already set errorMessage_ with the reason.
  if (!place) return kErrorAbort;
  diskPath_ = outputFolder_ + place->relative;

  if (isFolder_) {
    prepareFolder(place->relative);
    itemReady_ = true;
    // The output folder itself (an item "." or "./") keeps its own permissions.
    if (place->relative.empty()) attributesPresent_ = false;
    return kResultOk;
  }
  return prepareFile(index, *place, outStream);
}

// Once set, prepareFile moves each file in from this folder instead of opening a stream for 7-Zip.
void FileExtractCallback::adoptFrom(const std::wstring& stagingFolder) {
  // The current folder, for an empty path, as an output folder is.
  stagingFolder_ = stagingFolder.empty() ? L"./" : withSeparator(stagingFolder);
}

// Runs the same checks as extraction without writing or claiming anything; each refusal becomes an
// exception.
void FileExtractCallback::checkItem(UInt32 index) {
  if (!readItemPath(index) || !readItemProperties(index)) {
    throw ArcException(L"Unreadable properties of item " + std::to_wstring(index), kErrorFail);
  }
  if (!findPlace()) throw ArcException(errorMessage_, kErrorAbort);
}

// An item with no path is named after the archive file, or "[Content]" when there is no archive
// path. A path of any type other than a string is refused.
bool FileExtractCallback::readItemPath(UInt32 index) {
  const ArcPropVariant path = inputArchive_.itemProperty(index, kpidPath);
  if (path.isEmpty()) {
    itemPath_ = archivePath_.empty() ? L"[Content]" : fileName(archivePath_, false);
  } else if (path.isString()) {
    itemPath_ = packageItemName(path.getString());
  } else {
    return false;
  }
  return true;
}

// A present attribute must be an unsigned 32-bit value and a present time must be a FILETIME; any
// other type makes the item unreadable rather than being ignored.
bool FileExtractCallback::readItemProperties(UInt32 index) {
  const ArcPropVariant attributes = inputArchive_.itemProperty(index, kpidAttrib);
  attributesPresent_ = !attributes.isEmpty();
  if (attributesPresent_ && !attributes.isUInt32()) return false;
  attributes_ = attributesPresent_ ? attributes.getUInt32() : 0;

  isFolder_ = inputArchive_.isItemFolder(index);

  const ArcPropVariant time = inputArchive_.itemProperty(index, kpidMTime);
  timePresent_ = !time.isEmpty();
  if (timePresent_ && time.vt != VT_FILETIME) return false;
  if (timePresent_) modificationTime_ = time.getFileTime();
  return true;
}

std::optional<FileExtractCallback::ItemPlace> FileExtractCallback::findPlace() {
  // Two names that differ only where the conversion loses something would meet in one file.
  if (!convertsExactly(itemPath_)) {
    errorMessage_ = L"Cannot convert item name to a file name: " + printableName(itemPath_);
    return std::nullopt;
  }
  // Refused when the path has no relative form, when the name is unsafe on Windows on such
  // systems, when an empty path names a file rather than the output folder, or when an existing
  // link leads the path out.
  const auto relative = relativeItemPath(itemPath_);
  if (!relative || (kWindowsFileNames && isUnsafeOnWindows(itemPath_)) || (relative->empty() && !isFolder_) ||
      !staysInside(*relative, isFolder_)) {
    errorMessage_ = L"Cannot extract item outside the output folder: " + printableName(itemPath_);
    return std::nullopt;
  }
  // Protection and claims are compared on the resolved place, so two spellings of one folder meet.
  const auto place = resolvedPlace(*relative);
  if (!place || isProtected(*place)) {
    errorMessage_ = L"Cannot extract item over the launcher's own files: " + printableName(itemPath_);
    return std::nullopt;
  }
  return ItemPlace{*relative, *place};
}

// The temporary name is folder + "." + stem + "." + index + ".cvl-part". For example, the stem
// "level1" at index 7 in folder "data" gives "data/.level1.7.cvl-part", and the index keeps items
// with equal stems apart. The stem is cut to 40 characters, and a high surrogate left at the cut
// is dropped so no half character reaches the name.
HRESULT FileExtractCallback::prepareFile(UInt32 index, const ItemPlace& place, ISequentialOutStream** outStream) {
  const std::wstring folder = parentOf(place.relative);
  std::wstring stem = fileName(place.relative, true).substr(0, kTempStemLength);
  if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
  tempPath_ = outputFolder_ + (folder.empty() ? L"" : folder + L"/") + L"." + stem + L"." + std::to_wstring(index) +
              L".cvl-part";
  const auto tempPlace = resolvedPlace(tempPath_.substr(outputFolder_.size()));
  // The final place is claimed only while its temporary place is still free, so two items aimed at
  // one file, or an item aimed at another's part file, abort.
  if (!tempPlace || !placesWritten_->take(platform::PathKey(place.resolved), platform::PathKey(*tempPlace))) {
    errorMessage_ = L"Cannot extract two items into one file: " + printableName(itemPath_);
    return kErrorAbort;
  }
  prepareFolder(folder);
  itemReady_ = true;

  // The names were shown while the data was written, into the staging folder.
  if (handler_.fileHook() && stagingFolder_.empty()) handler_.fileHook()(fileName(diskPath_, true));

  // A folder in the item's way is not the archive's to remove.
  if (const auto status = platform::StatusOf(utf8(diskPath_), platform::LinkPolicy::kNoFollow);
      status && status->isDirectory) {
    errorMessage_ = L"Cannot delete output file " + printablePath(diskPath_);
    return kErrorAbort;
  }
  isCompletionFile_ = !safeguards_.completionFile.empty() && utf8(place.relative) == safeguards_.completionFile;
  // The completion file's temporary place is claimed as well, because that file stays on disk
  // until complete() moves it.
  if (isCompletionFile_) placesWritten_->take(platform::PathKey(*tempPlace));
  // A staged file gets no stream from here; it is moved to the temporary path and finished in
  // SetOperationResult.
  if (!stagingFolder_.empty()) return adoptStagedFile(place.relative);
  auto stream = util::ComPtr<COutFileStream>::share(new COutFileStream);
  if (platform::Error error; !stream->open(tempPath_, &error)) {
    errorMessage_ = failureText(L"Cannot open output file ", diskPath_, error);
    return kErrorAbort;
  }
  outStream_ = std::move(stream);
  *outStream = util::ComPtr<COutFileStream>::share(outStream_.get()).detach();
  return kResultOk;
}

// The staged file takes the temporary name. adopted_ then makes finishFile and discardCurrentFile
// treat it like a file written through a stream.
HRESULT FileExtractCallback::adoptStagedFile(const std::wstring& relativePath) {
  const std::wstring staged = stagingFolder_ + relativePath;
  if (platform::Error error; !platform::RenameFile(utf8(staged), utf8(tempPath_), &error)) {
    errorMessage_ = failureText(L"Cannot move staged file ", staged, error);
    return kErrorAbort;
  }
  adopted_ = true;
  return kResultOk;
}

// Walks each '/' level of the path. A level that is a symbolic link must resolve within the
// canonical output folder, which is computed once, at the first link. For "a/b/c" the walk checks
// "a", "a/b" and, only with includeLast, "a/b/c".
bool FileExtractCallback::staysInside(const std::wstring& relativePath, bool includeLast) const {
  // A symbolic link already in the output folder could lead the item elsewhere. Levels that do
  // not exist yet are made as plain folders, so the walk stops at the first one missing.
  std::optional<std::string> root;
  std::size_t end = 0;
  while (end < relativePath.size()) {
    end = relativePath.find(L'/', end + 1);
    if (end == std::wstring::npos) {
      if (!includeLast) break;
      end = relativePath.size();
    }
    const std::string level = utf8(outputFolder_ + relativePath.substr(0, end));
    const auto status = platform::StatusOf(level, platform::LinkPolicy::kNoFollow);
    // Nothing exists below a missing level, so nothing further can lead elsewhere.
    if (!status) return true;
    if (!status->isSymlink) continue;
    if (!root) {
      root = platform::CanonicalPath(outputFolder_.empty() ? "." : utf8(outputFolder_));
      if (!root) return false;
    }
    const auto target = platform::CanonicalPath(level);
    if (!target) return false;
    if (!isPlaceWithin(*target, *root)) return false;
  }
  return true;
}

// Each folder is resolved once and cached in resolvedFolders_ under its relative UTF-8 path, and
// the last name is joined below it with placeBelow. An empty path returns the resolved output
// folder itself.
std::optional<std::string> FileExtractCallback::resolvedPlace(const std::wstring& relativePath) {
  // One resolution per folder: the last component is never a link the item would follow.
  const std::wstring folder = parentOf(relativePath);
  const std::string key = utf8(folder);
  auto found = resolvedFolders_.find(key);
  if (found == resolvedFolders_.end()) {
    const auto resolved = resolvedPath(utf8(outputFolder_ + folder));
    if (!resolved) return std::nullopt;
    found = resolvedFolders_.emplace(key, *resolved).first;
  }
  if (relativePath.empty()) return found->second;
  const std::string name = utf8(folder.empty() ? relativePath : relativePath.substr(folder.size() + 1));
  return placeBelow(found->second, name);
}

// A place is protected when it lies within any of the safeguard paths.
bool FileExtractCallback::isProtected(const std::string& place) const {
  for (const std::string& path : safeguards_.protectedPaths) {
    if (isPlaceWithin(place, path)) return true;
  }
  return false;
}

// Each relative folder is prepared once per callback. Every existing level from the output folder
// down gets owner write permission added, with the old mode recorded for applyFolderAttributes;
// the missing levels are then created.
void FileExtractCallback::prepareFolder(const std::wstring& relativeFolder) {
  if (!preparedFolders_.insert(relativeFolder).second) return;
  // Below a level that is missing nothing is there to open, so the walk ends at the first one:
  // however many levels the path names, only those on disk are looked at.
  const std::string folder = utf8(outputFolder_);
  // The output folder without its trailing separator: "out/" gives "out", a lone "/" stays as it
  // is, and an empty folder becomes ".".
  std::string level = folder.empty() ? "." : folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
  bool levelExists = makeWritable(level);
  level = folder;
  const std::string relative = utf8(relativeFolder);
  for (std::size_t start = 0; levelExists && start < relative.size();) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    level.append(relative, start, end - start);
    levelExists = makeWritable(level);
    level += '/';
    start = end + 1;
  }
  // The install folder need not exist before the first run.
  if (!relativeFolder.empty()) {
    createFolderChain(outputFolder_ + relativeFolder);
  } else if (!outputFolder_.empty()) {
    createFolderChain(outputFolder_);
  }
}

// Returns whether the level exists, without following links. A non-folder, or a folder its owner
// can already write, is left alone. Otherwise owner write is added, and the old mode is recorded
// only if setting the new one succeeded.
bool FileExtractCallback::makeWritable(const std::string& folder) {
  const auto status = platform::StatusOf(folder, platform::LinkPolicy::kNoFollow);
  if (!status) return false;
  if (!status->isDirectory || (status->permissions & 0200) != 0) return true;
  if (platform::SetFolderPermissions(folder, (status->permissions | 0200) & 07777)) {
    folderModesToRestore_.emplace_back(folder, status->permissions & 07777);
  }
  return true;
}

HRESULT ARC7Z_STDCALL FileExtractCallback::PrepareOperation(Int32 askExtractMode) {
  // Records whether this item is really extracted; fileMode and the folder modes depend on it.
  extractMode_ = askExtractMode == kAskExtract;
  return kResultOk;
}

// A Unix mode sits in the high 16 bits. For example, mode 0100755 under umask 022 gives 0755. A
// Windows read-only item under umask 022 gives 0666 & ~022 & ~0222 = 0444. Anything else keeps the
// mode a new file gets.
std::optional<UInt32> FileExtractCallback::fileMode() const {
  if (!extractMode_ || !attributesPresent_) return std::nullopt;
  // Archives made on Unix carry a POSIX mode: its permission bits pass the umask, never the
  // set-id or sticky bits. A link item is written as a plain file and keeps a new file's mode.
  if ((attributes_ & kAttribUnixExtension) != 0) {
    const UInt32 mode = attributes_ >> 16;
    if ((mode & kModeTypeMask) == kModeSymlink) return std::nullopt;
    return mode & 0777 & ~umask_;
  }
  // Windows' read-only bit means no write permission.
  if ((attributes_ & kAttribReadOnly) != 0) return 0666 & ~umask_ & ~0222u;
  return std::nullopt;
}

std::wstring FileExtractCallback::failureText(std::wstring_view what, const std::wstring& path,
                                              const platform::Error& error) {
  return std::wstring(what) + printablePath(path) + L": " + platform::Utf8ToWide(error.message);
}

// A write failure recorded by the open stream takes priority over the stored text.
std::wstring FileExtractCallback::errorMessage() const {
  if (outStream_ && outStream_->failure().code != 0) {
    return failureText(kCannotWrite, diskPath_, outStream_->failure());
  }
  return errorMessage_;
}

// The temporary file is removed only while a stream is open or a staged file has been adopted.
// finishFile clears both once a file is in place, so a finished file is never removed here.
void FileExtractCallback::discardCurrentFile() {
  if (outStream_) {
    outStream_->close();
    outStream_.reset();
  } else if (!adopted_) {
    return;
  }
  adopted_ = false;
  platform::RemoveFile(utf8(tempPath_));
}

// errorCount_ accumulates over all items, so after one failure every later item also answers
// kErrorFail.
HRESULT ARC7Z_STDCALL FileExtractCallback::SetOperationResult(Int32 opRes) {
  try {
    if (opRes != kOpOK) {
      ++errorCount_;
      switch (opRes) {
        case kOpUnsupportedMethod: errorMessage_ = L"Unsupported Method"; break;
        case kOpDataError: errorMessage_ = L"Data Error"; break;
        case kOpCRCError: errorMessage_ = L"CRC Failed"; break;
        default: errorMessage_ = L"Unknown Error"; break;
      }
    }
    if (outStream_ || adopted_) {
      if (const HRESULT finished = finishFile(opRes); finished != kResultOk) {
        itemReady_ = false;
        return finished;
      }
    }
    // A folder item's levels are noted so that their entries are flushed too.
    if (isFolder_ && itemReady_ && flusher_ != nullptr) noteTouchedFolders(diskPath_);
    // Folder modes are only collected here and applied after all items, so a folder cannot lose
    // write permission while its contents are still being written.
    if (isFolder_ && !keepFolderModes_ && extractMode_ && itemReady_ && attributesPresent_ &&
        (attributes_ & kAttribUnixExtension) != 0) {
      folderAttributes_.emplace_back(diskPath_, (attributes_ >> 16) & 0777 & ~umask_);
    }
    itemReady_ = false;
    return errorCount_ != 0 ? kErrorFail : kResultOk;
  } catch (...) {
    return answerCurrentException(kErrorFail);
  }
}

// With a flusher, a good file's handle is handed to it for a later flush instead of being closed
// here. On a bad item, a write failure adds to errorCount_ only when 7-Zip reported success,
// because a 7-Zip failure was already counted.
HRESULT FileExtractCallback::finishFile(Int32 opRes) {
  if (outStream_) {
    const bool good = opRes == kOpOK && outStream_->failure().code == 0;
    if (good) {
      if (timePresent_) outStream_->setModificationTime(modificationTime_);
      if (const auto mode = fileMode()) outStream_->setPermissions(*mode);
    }
    HRESULT closed = kResultOk;
    if (good && flusher_ != nullptr) {
      flusher_->add(outStream_->takeFile(), diskPath_);
    } else {
      closed = outStream_->close();
    }
    if (!good || closed != kResultOk) {
      if (outStream_->failure().code != 0) {
        errorMessage_ = failureText(kCannotWrite, diskPath_, outStream_->failure());
        if (opRes == kOpOK) ++errorCount_;
      }
      discardCurrentFile();
      // A failure from closing is reported in preference to the generic one.
      return closed != kResultOk ? closed : kErrorFail;
    }
    outStream_.reset();
  } else if (opRes != kOpOK) {
    discardCurrentFile();
    return kErrorFail;
  }
  adopted_ = false;
  // The completion file stays under its temporary name until complete() moves it, after everything
  // else.
  if (isCompletionFile_) {
    heldTempPath_ = tempPath_;
    heldDiskPath_ = diskPath_;
  } else if (platform::Error error; !platform::RenameFile(utf8(tempPath_), utf8(diskPath_), &error)) {
    errorMessage_ = failureText(kCannotWrite, diskPath_, error);
    ++errorCount_;
    platform::RemoveFile(utf8(tempPath_));
    return resultFromErrorNumber(error.code);
  }
  if (flusher_ != nullptr) noteTouchedFolders(diskPath_);
  return kResultOk;
}

// Records every level from the item's folder up to the output folder. For <out>a/b/f.txt it adds
// <out>, <out>a/b and <out>a. It stops early at a level already recorded, since that level's
// parents were added along with it.
void FileExtractCallback::noteTouchedFolders(const std::wstring& diskPath) {
  // Every level from the item's folder up to the output folder: a level made for the item is a
  // new entry in the one above it.
  touchedFolders_.insert(outputFolder_);
  const std::wstring relative = diskPath.substr(outputFolder_.size());
  for (std::wstring folder = parentOf(relative); !folder.empty(); folder = parentOf(folder)) {
    if (!touchedFolders_.insert(outputFolder_ + folder).second) break;
  }
}

// Flushes the handed-over files, then every touched folder. The first failure throws with its
// system error code, and the set is cleared only when all flushes succeed.
void FileExtractCallback::makeDurable() {
  if (flusher_ == nullptr) return;
  std::wstring failedPath;
  platform::Error error;
  if (!flusher_->drain(failedPath, error)) {
    throw ArcException(failureText(kCannotWrite, failedPath, error), ArcException::SystemError{error.code});
  }
  for (const std::wstring& folder : touchedFolders_) {
    if (!platform::FlushFolder(folder.empty() ? "." : utf8(folder), &error)) {
      throw ArcException(failureText(L"Cannot flush folder ", folder, error), ArcException::SystemError{error.code});
    }
  }
  touchedFolders_.clear();
}

// Folder permissions are restored and applied on both success and failure, after
// beforeFolderAttributes runs. On failure, abandon first removes the unfinished files, and the
// exception is then rethrown.
void FileExtractCallback::run(const std::function<void()>& writeItems,
                              const std::function<void()>& beforeFolderAttributes) {
  begin();
  try {
    writeItems();
    complete();
  } catch (...) {
    abandon();
    if (beforeFolderAttributes) beforeFolderAttributes();
    applyFolderAttributes();
    throw;
  }
  if (beforeFolderAttributes) beforeFolderAttributes();
  applyFolderAttributes();
}

// Removes a completion file left by an earlier run before any item is written, so the file is
// present again only after complete() moves it in. A folder with that name is left alone.
void FileExtractCallback::begin() {
  if (safeguards_.completionFile.empty()) return;
  const std::string path = utf8(outputFolder_) + safeguards_.completionFile;
  if (const auto status = platform::StatusOf(path, platform::LinkPolicy::kNoFollow); status && !status->isDirectory) {
    platform::RemoveFile(path);
  }
}

void FileExtractCallback::complete() {
  // Staging has no completion file: its files are flushed by then, and its folders' entries do
  // not matter, since everything moves out of them.
  if (safeguards_.completionFile.empty()) return;
  makeDurable();
  if (heldTempPath_.empty()) return;
  // The held path is cleared before the move, so abandon cannot remove a file that has already
  // been moved into place.
  const std::wstring temp = std::exchange(heldTempPath_, std::wstring());
  if (platform::Error error; !platform::RenameFile(utf8(temp), utf8(heldDiskPath_), &error)) {
    platform::RemoveFile(utf8(temp));
    throw ArcException(failureText(kCannotWrite, heldDiskPath_, error), ArcException::SystemError{error.code});
  }
  // The move itself is a change of the folder's entries. It has happened: a flush that fails
  // now leaves an install that is complete but might not survive a power cut, which is no
  // reason to tell the player that it failed.
  if (flusher_ != nullptr) {
    const std::wstring folder = outputFolder_ + parentOf(heldDiskPath_.substr(outputFolder_.size()));
    platform::FlushFolder(folder.empty() ? "." : utf8(folder));
  }
}

// Removes the current part file and the held completion file, if any.
void FileExtractCallback::abandon() {
  discardCurrentFile();
  if (!heldTempPath_.empty()) platform::RemoveFile(utf8(std::exchange(heldTempPath_, std::wstring())));
}

// Restores changed modes in reverse order of change. Archive folder modes are then applied in
// descending path order, so "out/a/b" gets its mode before "out/a", and a child is handled before
// its parent can lose write or search permission.
void FileExtractCallback::applyFolderAttributes() {
  for (auto restore = folderModesToRestore_.rbegin(); restore != folderModesToRestore_.rend(); ++restore) {
    platform::SetFolderPermissions(restore->first, restore->second);
  }
  folderModesToRestore_.clear();
  std::sort(folderAttributes_.begin(), folderAttributes_.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [path, mode] : folderAttributes_) {
    platform::SetFolderPermissions(utf8(path), mode);
  }
  folderAttributes_.clear();
}

// A package that declares more than the disk holds would fill it for every other program too.
void checkFreeSpace(const ArcInputArchive& archive, const std::wstring& outputFolder) {
  // The check is skipped when the free space cannot be learned. For example, 5000 bytes declared
  // against 4096 free throws with kDiskFull.
  const auto available = platform::FreeSpaceFor(platform::WideToUtf8(outputFolder));
  if (!available) return;
  const UInt64 needed = archive.declaredSize();
  if (needed > *available) {
    throw ArcException(L"Not enough free space in " + printablePath(outputFolder) + L": " + std::to_wstring(needed) +
                           L" bytes needed, " + std::to_wstring(*available) + L" free",
                       kDiskFull);
  }
}

}  // namespace arc7z
