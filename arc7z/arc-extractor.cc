/*
 * Runs one extraction: opens the archive, refuses it when space is short, then drives the plug-in
 * through a file callback that carries the current safeguards and, when a completion file is
 * named, a flusher.
 */
#include "arc7z/arc-extractor.h"

#include "arc7z/arc-input-archive.h"
#include "arc7z/extract-callback.h"
#include "arc7z/file-utils.h"
#include "platform/encoding.h"
#include "util/com-ptr.h"

namespace arc7z {

ArcExtractor::~ArcExtractor() = default;

// Protected paths that resolvedPath cannot resolve are left out; each leading "./" is stripped
// from the completion file, so "././done" becomes "done".
ExtractSafeguards ArcExtractor::safeguards() const {
  ExtractSafeguards safeguards;
  for (const std::wstring& path : protectedPaths_) {
    if (auto resolved = resolvedPath(platform::WideToUtf8(path))) {
      safeguards.protectedPaths.push_back(std::move(*resolved));
    }
  }
  std::string relative = platform::WideToUtf8(completionFile_);
  while (relative.starts_with("./")) relative.erase(0, 2);
  safeguards.completionFile = std::move(relative);
  return safeguards;
}

void ArcExtractor::extract(const std::wstring& archivePath, const std::wstring& outputFolder) const {
  const ArcInputArchive inputArchive(*this, archivePath);
  checkFreeSpace(inputArchive, outputFolder);
  // An extraction that announces itself with a completion file is one that must survive a power
  // cut once announced.
  FileFlusher flusher;
  const auto callback = util::ComPtr<FileExtractCallback>::share(
      new FileExtractCallback(*this, inputArchive, archivePath, outputFolder, safeguards()));
  // The flusher is handed over only when a completion file is named; otherwise files are written
  // without it.
  if (!safeguards().completionFile.empty()) callback->flushThrough(flusher);
  // An empty index list asks the plug-in for every item, inside the callback's run.
  callback->run([&] { inputArchive.extractItems({}, callback.get()); });
}

}  // namespace arc7z
