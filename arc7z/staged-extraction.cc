#include "arc7z/staged-extraction.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-extractor.h"
#include "arc7z/arc-input-archive.h"
#include "arc7z/extract-callback.h"
#include "arc7z/file-utils.h"
#include "arc7z/folder-decoders.h"
#include "arc7z/item-names.h"
#include "arc7z/source-stream.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "platform/file.h"

namespace arc7z {
namespace {

// Moves one staged item into place through the callback's own steps, as the plug-in would call
// them for an item it has written.
void placeItem(FileExtractCallback& callback, UInt32 index) {
  ISequentialOutStream* stream = nullptr;
  HRESULT result = callback.GetStream(index, &stream, kAskExtract);
  if (stream != nullptr) stream->Release();  // an adopting callback hands out none
  if (result == kResultOk) result = callback.PrepareOperation(kAskExtract);
  if (result == kResultOk) result = callback.SetOperationResult(kOpOK);
  if (result != kResultOk) throw ArcException(callback.errorMessage(), result);
}

std::wstring failureText(std::wstring_view what, const std::wstring& folder, const platform::Error& error) {
  return std::wstring(what) + printablePath(folder) + L": " + platform::Utf8ToWide(error.message);
}

// Opens the folder that holds `folder` for writing while it lives, when it is read-only: an output
// folder that the player, or an earlier package, left read-only holds the staging folder all the
// same. Its mode comes back afterwards.
class WritableParent {
 public:
  explicit WritableParent(const std::wstring& folder) {
    std::string path = platform::WideToUtf8(folder);
    while (path.size() > 1 && platform::IsFolderSeparator(path.back())) path.pop_back();
    const std::size_t separator = lastPathSeparator(path);
    parent_ = separator == std::string::npos ? "." : path.substr(0, separator == 0 ? 1 : separator);
    const auto status = platform::StatusOf(parent_, platform::LinkPolicy::kNoFollow);
    if (!status || !status->isDirectory || (status->permissions & 0200) != 0) return;
    if (platform::SetFolderPermissions(parent_, (status->permissions | 0200) & 07777)) mode_ = status->permissions;
  }
  WritableParent(const WritableParent&) = delete;
  WritableParent& operator=(const WritableParent&) = delete;
  ~WritableParent() {
    if (mode_) platform::SetFolderPermissions(parent_, *mode_ & 07777);
  }

 private:
  std::string parent_;
  std::optional<std::uint32_t> mode_;
};

// Whatever an earlier, interrupted run left goes, and the staging folder is made afresh.
void makeFreshFolder(const std::wstring& folder) {
  const WritableParent parent(folder);
  platform::Error error;
  if (!platform::RemoveFolderTree(platform::WideToUtf8(folder), &error)) {
    throw ArcException(failureText(L"Cannot remove the staging folder ", folder, error),
                       ArcException::SystemError{error.code});
  }
  if (!createFolderChain(folder, &error)) {
    throw ArcException(failureText(L"Cannot create the staging folder ", folder, error),
                       ArcException::SystemError{error.code});
  }
}

}  // namespace

StagedExtraction::StagedExtraction(const ArcExtractor& extractor, const std::wstring& archivePath)
    : extractor_(extractor),
      archiveName_(archivePath),
      archive_(std::make_unique<ArcInputArchive>(extractor, archivePath)),
      plan_(planFolders(*archive_)) {}

StagedExtraction::StagedExtraction(const ArcExtractor& extractor, ByteSource& source, const std::wstring& displayName)
    : extractor_(extractor),
      archiveName_(displayName),
      source_(&source),
      sourceStream_(util::ComPtr<CSourceInStream>::share(new CSourceInStream(source))) {
  try {
    archive_ = std::make_unique<ArcInputArchive>(extractor, sourceStream_.get(), displayName);
    plan_ = planFolders(*archive_);
  } catch (const ArcException&) {
    rethrowWithCause();
  }
}

StagedExtraction::~StagedExtraction() { discard(); }

UInt64 StagedExtraction::declaredSize() const { return archive_->declaredSize(); }

void StagedExtraction::stage(const std::wstring& stagingFolder) {
  discard();
  stagingFolder_ = stagingFolder;
  try {
    makeFreshFolder(stagingFolder_);
    checkFreeSpace(*archive_, stagingFolder_);
    if (plan_.folders.size() > 1 && limits_.decoders > 1) {
      stageFolders();
    } else {
      stageItems(*archive_, {}, std::make_shared<WrittenPlaces>(), nullptr);
      peakDecoders_ = 1;
    }
  } catch (...) {
    discard();
    rethrowWithCause();
  }
  staged_ = true;
}

void StagedExtraction::stageItems(const ArcInputArchive& archive, const std::vector<UInt32>& items,
                                  const std::shared_ptr<WrittenPlaces>& places, const std::atomic<bool>* stop) {
  // No protected paths: nothing leaves the fresh staging folder, and place() checks every item
  // where it really lands.
  const auto callback = util::ComPtr<FileExtractCallback>::share(
      new FileExtractCallback(extractor_, archive, archiveName_, stagingFolder_, ExtractSafeguards{}));
  callback->keepFolderModes();
  callback->shareWrittenPlaces(places);
  if (stop != nullptr) callback->stopWhen(*stop);
  if (!extractor_.safeguards().completionFile.empty()) callback->flushThrough(flusher_);
  callback->run([&] { archive.extractItems(items, callback.get()); });
}

std::unique_ptr<ArcInputArchive> StagedExtraction::openAnother() {
  if (source_ == nullptr) return std::make_unique<ArcInputArchive>(extractor_, archiveName_);
  auto stream = util::ComPtr<CSourceInStream>::share(new CSourceInStream(*source_));
  otherStreams_.push_back(util::ComPtr<CSourceInStream>::share(stream.get()));
  return std::make_unique<ArcInputArchive>(extractor_, stream.get(), archiveName_);
}

void StagedExtraction::stageFolders() {
  // The plug-in allows one archive object to one thread at a time: each decoder has its own, all
  // opened here before any decoding starts. The first is the one already open.
  otherStreams_.clear();
  const auto decoders = static_cast<unsigned>(std::min<std::size_t>(limits_.decoders, plan_.folders.size()));
  std::vector<std::unique_ptr<ArcInputArchive>> others;
  for (unsigned decoder = 1; decoder < decoders; ++decoder) others.push_back(openAnother());
  const auto places = std::make_shared<WrittenPlaces>();
  std::atomic<bool> stop{false};
  // Folders and empty files have no data to wait for or decode.
  if (!plan_.dataless.empty()) stageItems(*archive_, plan_.dataless, places, &stop);
  decodeFoldersAtOnce(
      plan_.folders, {decoders, limits_.memoryBudget}, stop,
      [&](unsigned decoder, const PackedFolder& folder) {
        if (source_ != nullptr) source_->awaitArrival(folder.packedOffset);
        if (stop) throw ArcException(L"Stopped beside a failed folder", kErrorAbort);
        stageItems(decoder == 0 ? *archive_ : *others[decoder - 1], folder.items, places, &stop);
      },
      peakDecoders_,
      // A decoder waiting for a later folder's bytes would otherwise hold the failure back until
      // the download brings them; it wakes to the stop, set by then.
      [this] {
        if (source_ != nullptr) source_->endWaits();
      });
}

void StagedExtraction::place(const std::wstring& outputFolder) {
  if (!staged_) throw ArcException(L"Nothing is staged to be put in place", kErrorFail);
  ExtractSafeguards safeguards = extractor_.safeguards();
  // No item may land in the staging folder, whose items are moving out of it.
  auto staging = resolvedPath(platform::WideToUtf8(stagingFolder_));
  if (!staging) throw ArcException(L"Cannot find the staging folder " + printablePath(stagingFolder_), kErrorFail);
  safeguards.protectedPaths.push_back(std::move(*staging));
  const auto callback = util::ComPtr<FileExtractCallback>::share(
      new FileExtractCallback(extractor_, *archive_, archiveName_, outputFolder, std::move(safeguards)));
  callback->adoptFrom(stagingFolder_);
  if (!extractor_.safeguards().completionFile.empty()) callback->flushThrough(flusher_);
  const UInt32 count = archive_->itemsCount();
  try {
    // Every item is looked at before the first one moves: a package refused for one of its
    // names leaves the output folder as it was.
    for (UInt32 index = 0; index < count; ++index) callback->checkItem(index);
    // The staging folder goes before the folders get their modes back: the output folder that
    // holds it may be one that is read-only again afterwards.
    callback->run(
        [&] {
          for (UInt32 index = 0; index < count; ++index) placeItem(*callback.get(), index);
        },
        [&] { discard(); });
  } catch (...) {
    discard();
    throw;
  }
}

void StagedExtraction::discard() noexcept {
  staged_ = false;
  if (stagingFolder_.empty()) return;
  // What cannot go (a file that another program holds past the removal's wait, say) goes with the
  // next stage(); a second try here would only wait as long again.
  try {
    // Staged files may still be open in the flusher, and Windows removes no open file.
    std::wstring unflushedPath;
    platform::Error unflushed;
    flusher_.drain(unflushedPath, unflushed);
    const WritableParent parent(stagingFolder_);
    platform::RemoveFolderTree(platform::WideToUtf8(stagingFolder_));
  } catch (...) {  // no memory for the path
  }
  stagingFolder_.clear();
}

void StagedExtraction::rethrowWithCause() const {
  if (sourceStream_ && sourceStream_->failureCode() != kResultOk) {
    throw ArcException(sourceStream_->failureText(), sourceStream_->failureCode());
  }
  for (const auto& stream : otherStreams_) {
    if (stream->failureCode() != kResultOk) throw ArcException(stream->failureText(), stream->failureCode());
  }
  throw;
}

}  // namespace arc7z
