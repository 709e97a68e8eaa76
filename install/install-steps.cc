/*
 * Provides the steps around installing a package: reporting events, telling the player through the
 * given controls, loading the 7-zip plug-in from the launcher's own resource, and unpacking.
 * UnpackPackage drives the others. It loads the plug-in and protects the launcher's files, then
 * either stages the package or extracts it directly. Any archive error becomes a log entry, a
 * message to the player and a false result.
 */
#include "install/install-steps.h"

#include "arc7z/arc-exception.h"
#include "arc7z/arc-format.h"
#include "arc7z/staged-extraction.h"
#include "install/download-engine.h"
#include "install/install-texts.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "res/resource-ids.h"
#include "util/cvlog/main-logger.h"

namespace install {

// The event is queued on the engine singleton, and the call does not wait for it to be posted.
void Report(const char* event) { DownloadEngine::GetInstance().ReportEvent(event); }

void SetStatus(const InstallControls& controls, const char* text) {
  controls.setStatusText(platform::Utf8ToWide(text));
}

void TellInstallFailed(const InstallControls& controls) { TellPlayer(controls, kInstallFailedText); }

void TellPlayer(const InstallControls& controls, const std::string& text) {
  controls.messageBox(platform::Utf8ToWide(text), platform::Utf8ToWide(kBoxCaption));
}

void TellUnpackFailed(const InstallControls& controls, const arc7z::ArcException& e) {
  // The details go only to the log and the console; the player sees the general failure text.
  LOG_MAIN(e.what());
  platform::ConsoleWrite(std::string(e.what()) + "\n", platform::kConsolePlain);
  TellInstallFailed(controls);
}

void TellDownloadEnded(const TransferResult* result) {
  // A null result skips only the console line; the log entry and the report still happen.
  if (result != nullptr) {
    platform::ConsoleWrite("download CURLcode:" + std::to_string(static_cast<int>(result->code)) + "\n",
                           platform::kConsolePlain);
  }
  LOG_MAIN("download end");
  Report("download_end");
}

void PrepareForGameFolder(arc7z::ArcExtractor& extractor) {
  extractor.setProtectedPaths(LauncherFiles());
  // The client's presence is what tells a later start that the game is installed.
  extractor.setCompletionFile(platform::Utf8ToWide(platform::kGameClientFileName));
}

std::unique_ptr<arc7z::SevenZipLibrary> LoadPlugin() {
  const std::wstring path = platform::Utf8ToWide(platform::kPluginPath);
  // The plug-in's bytes come from the launcher's own resource, and without them an ArcException is
  // thrown before anything is loaded.
  const auto carried = platform::FindEmbeddedResource("DLL", res::IDR_SEVENZIP_PLUGIN);
  // Nothing to compare with: no plug-in is loaded unchecked.
  if (!carried) throw arc7z::ArcException(L"Cannot load 7-zip library: the launcher carries none", arc7z::kErrorFail);
  // The callback logs the size of the file found at the path, or that there was none, beside the
  // size of the launcher's copy.
  return std::make_unique<arc7z::SevenZipLibrary>(path, *carried, [&](std::optional<std::uint64_t> found) {
    LOG_MAIN("7z library replaced: ", found ? std::to_string(*found) + " bytes" : std::string("no file"),
             " found, the launcher's own ", carried->size(), " bytes written");
  });
}

std::vector<std::wstring> LauncherFiles() {
  const std::string here = platform::CurrentDirectory();
  std::vector<std::wstring> paths;
  // An executable path that cannot be found, or an unknown current directory, drops its entries,
  // so the list may be empty.
  if (const std::string launcher = platform::ExecutablePath(); !launcher.empty()) {
    paths.push_back(platform::Utf8ToWide(launcher));
  }
  if (!here.empty()) {
    paths.push_back(platform::Utf8ToWide(here + "/" + platform::kUninstallerFileName));
    paths.push_back(platform::Utf8ToWide(here + "/" + platform::kDataFolder));
  }
  return paths;
}

std::string StagingFolderIn(const std::string& gameDir) {
  constexpr char kStagingFolderName[] = ".corvela-unpacking";
  // An empty game folder is the launcher's own, the current one: its staging folder is there too,
  // never at the file system's top.
  return gameDir.empty() ? kStagingFolderName : gameDir + "/" + kStagingFolderName;
}

bool UnpackPackage(const InstallPackage& package, const InstallControls& controls, UnpackStart start) {
  try {
    // Only kAnnounce reports and logs the start, while decode_end is reported after every
    // successful unpack.
    if (start == UnpackStart::kAnnounce) {
      Report("decode_start");
      LOG_MAIN("7z decode start");
      LOG_MAIN(" packageName:", package.file, ", path:", package.gameDir);
    }
    auto library = LoadPlugin();
    arc7z::ArcExtractor extractor(*library, arc7z::kFormatSevenZip);
    PrepareForGameFolder(extractor);
    arc7z::StagedExtraction staged(extractor, platform::Utf8ToWide(package.file));
    // With more than one folder counted, the package is unpacked into the staging folder first and
    // then placed into the game folder.
    if (staged.folderCount() > 1) {
      staged.stage(platform::Utf8ToWide(StagingFolderIn(package.gameDir)));
      staged.place(platform::Utf8ToWide(package.gameDir));
    } else {
      // What an interrupted unpack left in the staging folder is no part of the game.
      platform::RemoveFolderTree(StagingFolderIn(package.gameDir));
      extractor.extract(platform::Utf8ToWide(package.file), platform::Utf8ToWide(package.gameDir));
    }
    Report("decode_end");
    LOG_MAIN("7z decode end");
    return true;
  } catch (const arc7z::ArcException& e) {
    TellUnpackFailed(controls, e);
    return false;
  }
}

}  // namespace install
