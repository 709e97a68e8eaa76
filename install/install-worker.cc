#include "install/install-worker.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "install/download-engine.h"
#include "install/install-steps.h"
#include "install/install-texts.h"
#include "install/overlapped-install.h"
#include "install/transfer-rate.h"
#include "platform/encoding.h"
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

// The rate and time left beside the bar, from the monitor's samples. A new text at most once a
// second, so that the player can read each.
class RateFigures {
 public:
  explicit RateFigures(const InstallControls& controls) : controls_(controls) {}

  // `now` and `total` in the counters' units of 1000 bytes; `total` 0 while unknown.
  void Sample(std::int32_t now, std::int32_t total) {
    // With every byte in, a rate would stand alone beside a full bar until the install's next
    // status: the line goes with the download.
    if (total != 0 && now >= total) {
      Show({});
      return;
    }
    const TransferRate::Clock::time_point at = TransferRate::Clock::now();
    rate_.Add(at, static_cast<std::uint64_t>(now) * 1000);
    if (at < nextChange_) return;
    std::optional<std::uint64_t> remaining;
    if (total != 0) remaining = static_cast<std::uint64_t>(total - now) * 1000;
    if (Show(FormatTransferFigures(rate_.BytesPerSecond(), remaining))) nextChange_ = at + std::chrono::seconds(1);
  }

  void Clear() { Show({}); }

 private:
  // False when the text is the one shown already.
  bool Show(const std::string& text) {
    if (text == shown_ || !controls_.setRateText) return false;
    controls_.setRateText(platform::Utf8ToWide(text));
    shown_ = text;
    return true;
  }

  const InstallControls& controls_;
  TransferRate rate_;
  TransferRate::Clock::time_point nextChange_{};
  std::string shown_;
};

// The figures' line as both threads reach it: the monitor shows figures there until the worker
// ends them, and none after, whichever of the two comes first to the lock.
class RateLine {
 public:
  explicit RateLine(std::function<void(const std::wstring&)> set) : set_(std::move(set)) {}

  void Show(const std::wstring& text) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!ended_ && set_) set_(text);
  }

  void End() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (ended_) return;
    ended_ = true;
    if (set_) set_({});
  }

 private:
  std::mutex lock_;
  bool ended_ = false;
  std::function<void(const std::wstring&)> set_;
};

// The progress monitor's loop.
void PollProgress(const InstallControls& controls) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  bool first = true;
  RateFigures figures(controls);
  for (;;) {
    // A download that failed leaves the counters apart for good: once the worker is done, this
    // poll is the last, or it would log a line five times a second while the launcher stays open.
    const bool workerDone = g_bInstallFinished;
    // Each poll reads the counters afresh, once: the worker moves them all the time, and a poll
    // that showed one value and ended on a later one would leave the bar short of full.
    const std::int32_t now = DownloadEngine::m_ulnow, total = DownloadEngine::m_ultotal;
    if (now > 0) figures.Sample(now, total);
    if (now != 0 && total != 0) {
      if (first) {
        first = false;
        // From 0, so that the bar's fill is the fraction received.
        controls.setProgressRange(0, total);
      }
      controls.setProgressPos(now);
      controls.paintProgress();
      LOG_MAIN("m_ulnow:", now, ",m_ultotal:", total);
      if (now == total) break;
    }
    if (workerDone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  figures.Clear();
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
      // Finished before the player can read so: a close at the sight of the finish must not meet
      // the guard of a running install.
      g_bInstallFinished = true;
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
  // A failed download leaves the counters apart, and its last figures would stay up beside the box.
  auto line = std::make_shared<RateLine>(std::move(controls.setRateText));
  InstallControls worker = controls;
  worker.setStatusText = [line, set = controls.setStatusText](const std::wstring& text) {
    line->End();
    set(text);
  };
  worker.messageBox = [line, box = controls.messageBox](const std::wstring& text, const std::wstring& caption) {
    line->End();
    box(text, caption);
  };
  InstallControls monitor = std::move(controls);
  monitor.setRateText = [line](const std::wstring& text) { line->Show(text); };
  std::thread(InstallThreadProc, std::move(package), std::move(worker), InstallMode::kOverlap).detach();
  std::thread(ProgressThreadProc, std::move(monitor)).detach();
}

}  // namespace install
