#pragma once
// The objects that answer 7-Zip while it extracts: ExtractCallback reports progress and
// passwords, FileExtractCallback writes each item into a folder.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arc7z/callback.h"
#include "arc7z/file-flusher.h"
#include "arc7z/sevenzip.h"
#include "platform/error.h"
#include "util/com-ptr.h"

namespace arc7z {

class ArcInputArchive;
class COutFileStream;

class ExtractCallback : public Callback,
                        public IArchiveExtractCallback,
                        public ICompressProgressInfo,
                        public ICryptoGetTextPassword {
 public:
  ExtractCallback(const ArcHandler& handler, const ArcInputArchive& inputArchive)
      : Callback(handler), inputArchive_(inputArchive) {}

  HRESULT ARC7Z_STDCALL QueryInterface(const GUID& iid, void** object) override;
  RefCount ARC7Z_STDCALL AddRef() override { return addReference(); }
  RefCount ARC7Z_STDCALL Release() override { return releaseReference(); }

  // The hooks may be called on the plug-in's own threads.
  HRESULT ARC7Z_STDCALL SetTotal(UInt64 total) override;
  HRESULT ARC7Z_STDCALL SetCompleted(const UInt64* completeValue) override;
  HRESULT ARC7Z_STDCALL SetRatioInfo(const UInt64* inSize, const UInt64* outSize) override;
  HRESULT ARC7Z_STDCALL CryptoGetTextPassword(BSTR* password) override;

  // Once `stop` is set (by an extraction beside this one that failed), the next item or progress
  // report ends this extraction with E_ABORT. `stop` must outlive the extraction.
  void stopWhen(const std::atomic<bool>& stop) { stop_ = &stop; }

 protected:
  ~ExtractCallback() override;
  bool stopped() const { return stop_ != nullptr && stop_->load(); }

  const ArcInputArchive& inputArchive_;
  const std::atomic<bool>* stop_ = nullptr;
  bool extractMode_ = true;
  UInt64 errorCount_ = 0;
};

// What an extraction must not touch and what it puts in place last.
struct ExtractSafeguards {
  // Absolute paths, symbolic links resolved: no item may land on one of them or inside it.
  std::vector<std::string> protectedPaths;
  // Below the output folder, "/"-separated; empty for none. This item is put in place only after
  // every other one, so that its presence means the whole archive is there.
  std::string completionFile;
};

// The files that extractions into one folder have taken, by platform::PathKey of their resolved
// place: no two items may meet in one file, even when two extractions write at once.
class WrittenPlaces {
 public:
  // Takes `place`; false, taking nothing, when `place` or `alsoFree` is taken already.
  bool take(const std::string& place, const std::string& alsoFree);
  void take(const std::string& place);

 private:
  std::mutex lock_;
  std::unordered_set<std::string> taken_;
};

// Each file is written under a temporary name beside its place and moved there only once 7-Zip
// has reported it good; a failed or interrupted item leaves nothing at its place.
class FileExtractCallback : public ExtractCallback {
 public:
  FileExtractCallback(const ArcHandler& handler, const ArcInputArchive& inputArchive, const std::wstring& archivePath,
                      const std::wstring& outputFolder, ExtractSafeguards safeguards);

  HRESULT ARC7Z_STDCALL GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) override;
  HRESULT ARC7Z_STDCALL PrepareOperation(Int32 askExtractMode) override;
  HRESULT ARC7Z_STDCALL SetOperationResult(Int32 opRes) override;
  // A failed write ends the extraction without a result for its item: its reason is the error.
  std::wstring errorMessage() const override;

  // While staging: folders keep the modes they are made with, since a read-only staged folder
  // would refuse the moves that later empty it.
  void keepFolderModes() { keepFolderModes_ = true; }
  // While placing staged items: a file item's data is not written but taken from
  // `stagingFolder`, where an extraction of the same archive put it with its time and mode. The
  // staged file moves to the temporary name beside its place, so both must be on one file system.
  void adoptFrom(const std::wstring& stagingFolder);
  // Each file written is flushed by `flusher` (which must outlive this) instead of being closed
  // here. With a completion file, complete() then waits for every flush and flushes the folders
  // the items went into before it puts the completion file in place, and that one's folder after:
  // nothing announces the extraction before all of it would survive a power cut.
  void flushThrough(FileFlusher& flusher) { flusher_ = &flusher; }
  // Extractions into one folder at once share the places they have written.
  void shareWrittenPlaces(std::shared_ptr<WrittenPlaces> places) { placesWritten_ = std::move(places); }
  // Throws ArcException, without writing anything, when item `index` may not be written where
  // it names: an extraction can be refused whole before it changes the folder.
  void checkItem(UInt32 index);

  // One extraction: begin(), `writeItems`, complete(), or abandon() when that throws. Then, in
  // either case, `beforeFolderAttributes` and applyFolderAttributes(); a failure is thrown on.
  void run(const std::function<void()>& writeItems, const std::function<void()>& beforeFolderAttributes = {});

  // Before the first item: the folder is about to change, so an earlier completion file goes.
  void begin();
  // After a successful extraction: puts the held completion file in place, or throws.
  void complete();
  // What complete() waits for before the completion file moves: every file's data and every
  // touched folder's entries on the disk. Throws.
  void makeDurable();
  // After a failed one: removes the item being written and the held completion file.
  void abandon();
  // Folder permissions wait until every file is in place: a folder made read-only earlier
  // would refuse the files that follow. Folders that had to be opened for writing get their
  // own modes back first; then the archive's folders get theirs, deepest first.
  void applyFolderAttributes();

 protected:
  ~FileExtractCallback() override;

 private:
  // An item's path below the output folder, "/"-separated, and where that really is (absolute, links resolved).
  struct ItemPlace {
    std::wstring relative;
    std::string resolved;
  };

  HRESULT prepareItem(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode);
  // False when the archive gives the property in a form it never should.
  bool readItemPath(UInt32 index);
  bool readItemProperties(UInt32 index);
  // Nothing, with the reason in errorMessage_, when the item may not be written where it names.
  std::optional<ItemPlace> findPlace();
  // Opens the temporary file that a file item is written into.
  HRESULT prepareFile(UInt32 index, const ItemPlace& place, ISequentialOutStream** outStream);
  HRESULT adoptStagedFile(const std::wstring& relativePath);
  // Closes the item's file and moves it to its place (holds it, for the completion file); on a
  // failure removes it and answers why.
  HRESULT finishFile(Int32 opRes);
  void noteTouchedFolders(const std::wstring& diskPath);
  bool staysInside(const std::wstring& relativePath, bool includeLast) const;
  // Where a path below the output folder really is: absolute, links resolved.
  std::optional<std::string> resolvedPlace(const std::wstring& relativePath);
  bool isProtected(const std::string& place) const;
  // Makes the folders from the output folder down to `relativeFolder`, opening for writing
  // those an earlier run left read-only.
  void prepareFolder(const std::wstring& relativeFolder);
  // False when nothing is at `folder`.
  bool makeWritable(const std::string& folder);
  std::optional<UInt32> fileMode() const;
  // `what` and the path, then the system's words for the error.
  static std::wstring failureText(std::wstring_view what, const std::wstring& path, const platform::Error& error);
  void discardCurrentFile();

  std::wstring archivePath_;
  std::wstring outputFolder_;
  ExtractSafeguards safeguards_;
  UInt32 umask_;
  std::wstring itemPath_;
  std::wstring diskPath_;
  std::wstring tempPath_;
  FILETIME modificationTime_{};
  UInt32 attributes_ = 0;
  bool isFolder_ = false;
  bool attributesPresent_ = false;
  bool timePresent_ = false;
  bool itemReady_ = false;  // the fields above describe the item 7-Zip works on
  bool isCompletionFile_ = false;
  util::ComPtr<COutFileStream> outStream_;
  bool adopted_ = false;  // the item's file at tempPath_ came from the staging folder
  std::wstring stagingFolder_;
  bool keepFolderModes_ = false;
  std::wstring heldTempPath_;
  std::wstring heldDiskPath_;
  FileFlusher* flusher_ = nullptr;
  std::set<std::wstring> touchedFolders_;                                             // that gained an item's entry
  std::shared_ptr<WrittenPlaces> placesWritten_ = std::make_shared<WrittenPlaces>();  // held temporaries included
  std::unordered_map<std::string, std::string> resolvedFolders_;
  std::unordered_set<std::wstring> preparedFolders_;
  std::vector<std::pair<std::string, UInt32>> folderModesToRestore_;
  std::vector<std::pair<std::wstring, UInt32>> folderAttributes_;
};

// Refuses, with ArcException, an archive whose items declare more than the file system that
// holds `outputFolder` has free.
void checkFreeSpace(const ArcInputArchive& archive, const std::wstring& outputFolder);

}  // namespace arc7z
