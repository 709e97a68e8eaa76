#pragma once
// The install worker (download, then unpack) and the progress monitor, both started by the main
// dialog when the game client is missing. They reach the dialog's controls only through these
// calls, which the dialog runs synchronously on its GUI thread and which do nothing once the
// dialog is gone. The warning box is the exception on Windows: it has no owner and runs on the
// worker's own thread.
#include <atomic>
#include <functional>
#include <string>

#include "install/package-check.h"

namespace install {

// True once no install work runs or will run.
inline std::atomic<bool> g_bInstallFinished{false};

struct InstallControls {
  std::function<void(const std::wstring& text)> setStatusText;  // hide, set text, show
  std::function<void(int lower, int upper)> setProgressRange;
  std::function<void(int position)> setProgressPos;
  std::function<void()> paintProgress;
  // A warning box with no owner; returns once the player has dismissed it or, under GTK, at once
  // when the dialog is gone.
  std::function<void(const std::wstring& text, const std::wstring& caption)> messageBox;
  // The install has ended: `failure` is empty when the game is ready, else the words of the box
  // the player is about to be shown. May be empty.
  std::function<void(const std::wstring& failure)> installEnded;
  // The download's rate and time left beside the bar; empty text takes them away. A front end
  // without them leaves it unset.
  std::function<void(const std::wstring& text)> setRateText;
};

// Where the package comes from, where it is kept, the folder it unpacks into, and what it must be.
struct InstallPackage {
  std::string url;
  std::string file;
  std::string gameDir;
  PackageCheck check;
};

// Overlap unpacks while the body downloads, where the server serves ranges; sequential waits
// for the whole package first.
enum class InstallMode { kOverlap, kSequential };

// Downloads the package and unpacks it into its game folder, telling the player through
// `controls` (the status line, the bar's counters, a box on failure); true once the game is in
// place. Runs on the calling thread.
bool InstallGame(const InstallPackage& package, const InstallControls& controls, InstallMode mode);

// The two thread bodies: the install (InstallGame), ending with g_bInstallFinished set; and the
// progress bar's poll with the rate and time left, ending once the counters are equal or the
// worker is done, the figures taken away.
void InstallThreadProc(const InstallPackage& package, const InstallControls& controls,
                       InstallMode mode = InstallMode::kOverlap);
void ProgressThreadProc(const InstallControls& controls);

// Starts both threads; neither is ever stopped from outside. The worker's first word to the player
// after the download (the installing status, a box) takes the figures away for good, also where
// the counters never meet.
void StartInstallThreads(InstallPackage package, InstallControls controls);

}  // namespace install
