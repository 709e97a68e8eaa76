#pragma once
// An archive unpacked in two steps on one opening. stage() writes every item into a staging
// folder, which takes as long as the archive's bytes take to arrive; place() then moves the items
// into the output folder, so that only that short second step changes the output folder. The
// staging folder lies inside the output folder (one file system, so a move is a rename).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "arc7z/file-flusher.h"
#include "arc7z/folder-plan.h"
#include "arc7z/sevenzip.h"
#include "util/com-ptr.h"

namespace arc7z {

class ArcExtractor;
class ArcInputArchive;
class ByteSource;
class CSourceInStream;
class WrittenPlaces;

class StagedExtraction {
 public:
  // Opens the archive with the extractor's format, password and hooks; its protected paths and
  // completion file apply to place(). Throws ArcException. The extractor (and the source) must
  // outlive this object.
  StagedExtraction(const ArcExtractor& extractor, const std::wstring& archivePath);
  // `displayName` names the archive in error texts and names an item that has no path. A failed
  // read of the source fails the call with the source's own text and result.
  StagedExtraction(const ArcExtractor& extractor, ByteSource& source, const std::wstring& displayName);
  StagedExtraction(const StagedExtraction&) = delete;
  StagedExtraction& operator=(const StagedExtraction&) = delete;
  // Discards the staging folder.
  ~StagedExtraction();

  // The sum of the items' sizes as the archive declares them (capped, never wrapped).
  UInt64 declaredSize() const;

  // How many folders stage() may decode at once, and in how much memory: the machine's by default.
  void setDecodeLimits(const DecodeLimits& limits) { limits_ = limits; }
  // The number of folders (independently packed blocks) with data.
  std::size_t folderCount() const { return plan_.folders.size(); }
  // The most folders the last stage() decoded at once.
  unsigned peakDecoders() const { return peakDecoders_; }

  // Writes every item below `stagingFolder`, with each safeguard of an extraction (names, temporary
  // files, checksums, free space), but no completion file and no folder modes: a read-only staged
  // folder would refuse the moves out of it. Whatever an earlier, interrupted run left at
  // `stagingFolder` is removed first. Folders decode at once, each through an archive object of
  // its own over the same file or source; from a source, each waits until its first packed byte
  // has arrived. The file hook and the progress hooks run here, then from several threads at once
  // (the progress hooks telling each folder's own total and progress). On failure the staging
  // folder is removed and ArcException thrown; the output folder is not touched.
  void stage(const std::wstring& stagingFolder);

  // Moves the staged items into `outputFolder` (which holds the staging folder) with each
  // safeguard of ArcExtractor::extract(): nothing through links leading outside, nothing over a
  // protected path or the staging folder, an earlier completion file removed before the first
  // item and the new one put in place last, read-only folders opened and then restored, the
  // archive's folder modes at the end. Every item's place is checked before the first move, so a
  // package refused for a name leaves the output folder as it was. The staging folder is removed
  // in any case. Throws ArcException: after a failure in the middle of the moves (something in an
  // item's way, a move the system refuses) the items placed before it stay and the completion
  // file is not there.
  void place(const std::wstring& outputFolder);

  // Removes the staging folder with what is left in it; nothing when none is there.
  void discard() noexcept;

 private:
  // Inside a catch block: throws on what failed, which is the source's own failure when a read
  // of it failed, whatever the plug-in made of that.
  [[noreturn]] void rethrowWithCause() const;
  // Another archive object over the same bytes, for a decoder of its own.
  std::unique_ptr<ArcInputArchive> openAnother();
  void stageFolders();
  // Stages `items` (every item when empty) through `archive`.
  void stageItems(const ArcInputArchive& archive, const std::vector<UInt32>& items,
                  const std::shared_ptr<WrittenPlaces>& places, const std::atomic<bool>* stop);

  const ArcExtractor& extractor_;
  std::wstring archiveName_;
  ByteSource* source_ = nullptr;  // none for a file
  util::ComPtr<CSourceInStream> sourceStream_;
  std::unique_ptr<ArcInputArchive> archive_;
  FolderPlan plan_;
  DecodeLimits limits_ = machineDecodeLimits();
  unsigned peakDecoders_ = 0;
  // The streams of the other decoders' archive objects, whose failed reads tell what went wrong.
  std::vector<util::ComPtr<CSourceInStream>> otherStreams_;
  std::wstring stagingFolder_;
  bool staged_ = false;
  // Staged files are flushed while the rest arrives; place() waits for the last of them.
  FileFlusher flusher_;
};

}  // namespace arc7z
