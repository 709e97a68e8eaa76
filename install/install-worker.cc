#include "install/install-worker.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "install/download-engine.h"
#include "install/install-steps.h"
#include "install/install-texts.h"
#include "install/overlapped-install.h"
#include "util/cvlog/main-logger.h"

namespace install {
namespace {

// The text of the exception being handled, for the log.
std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of an unknown type";
  }
}

// The progress monitor's loop.
void PollProgress(const InstallControls& controls) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  bool first = true;
  for (;;) {
    // A download that failed leaves the counters apart for good: once the worker is done, this
    // poll is the last, or it would log a line five times a second while the launcher stays open.
    const bool workerDone = g_bInstallFinished;
    // Each poll reads the counters afresh, once: the worker moves them all the time, and a poll
    // that showed one value and ended on a later one would leave the bar short of full.
    const std::int32_t now = DownloadEngine::m_ulnow, total = DownloadEngine::m_ultotal;
    if (now != 0 && total != 0) {
      if (first) {
        first = false;
        // From 0, so that the bar's fill is the fraction received.
        controls.setProgressRange(0, total);
      }
      controls.setProgressPos(now);
      controls.paintProgress();
      LOG_MAIN("m_ulnow:", now, ",m_ultotal:", total);
      if (now == total) return;
    }
    if (workerDone) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The download, then the unpack once the whole package is on the disk and checked.
bool DownloadThenUnpack(const InstallPackage& package, const InstallControls& controls) {
  const TransferResult result = DownloadEngine::GetInstance().DownloadPackage(package.url, package.file, package.check);
  TellDownloadEnded(&result);
  if (!result.ok()) {
    // Nothing was unpacked, so the next start downloads again; the player must know to make one.
    LOG_MAIN("download err:", DescribeTransfer(result));
    TellInstallFailed(controls);
    return false;
  }
  SetStatus(controls, kStatusInstalling);
  return UnpackPackage(package, controls, UnpackStart::kAnnounce);
}

}  // namespace

bool InstallGame(const InstallPackage& package, const InstallControls& controls, InstallMode mode) {
  Report("download_start");
  LOG_MAIN("download start");
  if (mode == InstallMode::kOverlap) {
    if (const auto installed = InstallOverlapped(package, controls)) return *installed;
  }
  return DownloadThenUnpack(package, controls);
}

void InstallThreadProc(const InstallPackage& package, const InstallControls& dialogControls, InstallMode mode) {
  // Every box of the install tells its failure, and ends it: the desktop hears of the end before
  // the box holds the worker, which may be long where the player is away from the window.
  InstallControls controls = dialogControls;
  const auto tellEnd = [&dialogControls](const std::wstring& failure) {
    if (dialogControls.installEnded) dialogControls.installEnded(failure);
  };
  controls.messageBox = [&dialogControls, tellEnd](const std::wstring& text, const std::wstring& caption) {
    tellEnd(text);
    dialogControls.messageBox(text, caption);
  };
  try {
    if (InstallGame(package, controls, mode)) {
      // The installing status stays up a moment, so that a quick unpack does not flash past the
      // player before the finish.
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
      SetStatus(controls, kStatusFinished);
      LOG_MAIN("7z decode end2");
      tellEnd({});
    }
  } catch (...) {
    // Whatever nobody expected ends the install as a failure does, told to the player, never
    // the process with it.
    LOG_MAIN("install err:", DescribeCurrentException());
    try {
      TellInstallFailed(controls);
    } catch (...) {
      LOG_MAIN("install err: the box could not be shown: ", DescribeCurrentException());
    }
  }
  g_bInstallFinished = true;
}

void ProgressThreadProc(const InstallControls& controls) {
  try {
    PollProgress(controls);
  } catch (...) {
    // The bar stops where it is; the install goes on without it.
    LOG_MAIN("progress err:", DescribeCurrentException());
  }
}

void StartInstallThreads(InstallPackage package, InstallControls controls) {
  std::thread(InstallThreadProc, std::move(package), controls, InstallMode::kOverlap).detach();
  std::thread(ProgressThreadProc, std::move(controls)).detach();
}

}  // namespace install
