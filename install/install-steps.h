#pragma once
// The steps both ways of installing share: the events and the player's boxes, the plug-in, and
// the game folder's safeguards.
#include <memory>
#include <string>
#include <vector>

#include "arc7z/arc-extractor.h"
#include "arc7z/sevenzip-library.h"
#include "install/install-worker.h"

namespace arc7z {
class ArcException;
}

namespace install {

struct TransferResult;

// One event for the statistics endpoint, queued.
void Report(const char* event);
void SetStatus(const InstallControls& controls, const char* text);
// Each returns once the player has dismissed the box.
void TellPlayer(const InstallControls& controls, const std::string& text);
void TellInstallFailed(const InstallControls& controls);
// An archive error: logged, written to the console and shown as a failed install.
void TellUnpackFailed(const InstallControls& controls, const arc7z::ArcException& e);
// The download's end, once, whichever way it ended: with the transfer's result, or null when it
// ended before the body was asked for.
void TellDownloadEnded(const TransferResult* result);

// The deployed plug-in, loaded only when it is the launcher's own: a file that differs is
// replaced by the launcher's copy first (logged with both sizes). Throws ArcException.
std::unique_ptr<arc7z::SevenZipLibrary> LoadPlugin();
// The running launcher, the uninstaller and the data folder belong to the launcher, whatever
// folder the package unpacks into.
std::vector<std::wstring> LauncherFiles();
// The launcher's files protected, and the client put in place last.
void PrepareForGameFolder(arc7z::ArcExtractor& extractor);

// The folder an unpack writes into before its items move into the game folder, inside that: the
// same file system, so that each item's last move is a rename, and a folder the launcher owns.
std::string StagingFolderIn(const std::string& gameDir);

// Unpacks the complete, checked package file into the game folder; an archive error is shown to
// the player and logged, and the next start downloads again. A package of several folders decodes
// them at once into the staging folder, and its items move into the game folder once all are
// there; one of a single folder unpacks straight into the game folder. kQuiet when the unpack's start has
// been told already, by an unpack that had to give up.
enum class UnpackStart { kAnnounce, kQuiet };
bool UnpackPackage(const InstallPackage& package, const InstallControls& controls, UnpackStart start);

}  // namespace install
