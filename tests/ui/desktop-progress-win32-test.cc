// What the main dialog asks of the desktop outside its window on Windows: the taskbar button's
// progress and the flashing at the install's end, seen through the platform layer's observers,
// since Wine draws no taskbar and flashes no button. The system's calls still run behind them.
#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "dialog-thread-win32.h"
#include "platform/attention.h"
#include "platform/taskbar-progress.h"
#include "support/environment.h"
#include "support/temp-dir.h"

namespace {

using Mark = platform::TaskbarProgress::Mark;
using testing_win32::DialogThread;

// What the launcher asked of the taskbar and of the player's attention, in order, while it lives.
class ShellRecord {
 public:
  ShellRecord() {
    platform::ObserveTaskbarProgress([this](platform::WindowId window, const platform::TaskbarProgress& progress) {
      std::lock_guard<std::mutex> lock(mutex_);
      taskbar_.push_back({window, progress});
    });
    platform::ObserveAttention([this](platform::WindowId window, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      attention_.push_back({window, text});
    });
  }
  ~ShellRecord() {
    platform::ObserveTaskbarProgress(nullptr);
    platform::ObserveAttention(nullptr);
  }
  ShellRecord(const ShellRecord&) = delete;
  ShellRecord& operator=(const ShellRecord&) = delete;

  template <typename T>
  struct For {
    platform::WindowId window;
    T what;
  };
  std::vector<For<platform::TaskbarProgress>> taskbar() {
    std::lock_guard<std::mutex> lock(mutex_);
    return taskbar_;
  }
  std::vector<For<std::string>> attention() {
    std::lock_guard<std::mutex> lock(mutex_);
    return attention_;
  }

 private:
  std::mutex mutex_;
  std::vector<For<platform::TaskbarProgress>> taskbar_;
  std::vector<For<std::string>> attention_;
};

// The dialog of a game still to install, the test's thread in the install threads' place: their
// calls reach the dialog's thread synchronously, so each is done when it returns.
class DesktopProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    install::g_bInstallFinished = false;
    ASSERT_NE(dialog_.window(), nullptr);
    const auto controls = dialog_.controls();
    ASSERT_TRUE(controls.has_value());
    controls_ = *controls;
  }

  platform::WindowId Id() const { return reinterpret_cast<platform::WindowId>(dialog_.window()); }

  testing_support::TempDir missing_;
  ShellRecord record_;
  DialogThread dialog_{testing_support::Utf8Path(missing_.path()), 0};
  install::InstallControls controls_;
};

// The button follows the bar's share, hears nothing of a move that does not change it, and shows
// nothing once the game is ready.
TEST_F(DesktopProgress, TheTaskbarFollowsTheBarAndClearsWhenTheGameIsReady) {
  controls_.setProgressRange(0, 2000);
  controls_.setProgressPos(500);
  controls_.setProgressPos(500);
  controls_.setProgressPos(2000);
  controls_.installEnded(L"");
  const auto taskbar = record_.taskbar();
  ASSERT_EQ(taskbar.size(), 3u);
  for (const auto& call : taskbar) EXPECT_EQ(call.window, Id());
  EXPECT_EQ(taskbar[0].what, (platform::TaskbarProgress{Mark::kProgress, 250}));
  EXPECT_EQ(taskbar[1].what, (platform::TaskbarProgress{Mark::kProgress, 1000}));
  EXPECT_EQ(taskbar[2].what, (platform::TaskbarProgress{Mark::kNone, 0}));
}

// A failure keeps the share at which it came, and the monitor's polls while the failure's box is
// up leave it so; one before any progress fills the button with the error, which an empty bar
// would not show.
TEST_F(DesktopProgress, AFailureShowsTheErrorStateAtItsShare) {
  controls_.setProgressRange(0, 1000);
  controls_.setProgressPos(300);
  controls_.installEnded(L"下载出错请重新打开");
  controls_.setProgressPos(300);
  const auto taskbar = record_.taskbar();
  ASSERT_EQ(taskbar.size(), 2u);
  EXPECT_EQ(taskbar[1].what, (platform::TaskbarProgress{Mark::kError, 300}));
}

TEST(DesktopProgressBeforeAnyShare, AFailureFillsTheButtonWithTheError) {
  testing_support::TempDir missing;
  ShellRecord record;
  DialogThread dialog(testing_support::Utf8Path(missing.path()), 0);
  ASSERT_TRUE(dialog.controls().has_value());
  dialog.controls()->installEnded(L"下载出错请重新打开");
  ASSERT_EQ(record.taskbar().size(), 1u);
  EXPECT_EQ(record.taskbar()[0].what, (platform::TaskbarProgress{Mark::kError, 1000}));
}

// In front, the player sees the end in the window: the button does not flash. Minimized, or
// behind another window, it flashes, for the failure as for the ready game.
TEST_F(DesktopProgress, TheButtonFlashesOnlyWhileThePlayerLooksElsewhere) {
  ::SetForegroundWindow(dialog_.window());
  ASSERT_TRUE(testing_support::WaitUntil([&] { return ::GetForegroundWindow() == dialog_.window(); }));
  controls_.installEnded(L"");
  EXPECT_TRUE(record_.attention().empty());

  ::ShowWindow(dialog_.window(), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(dialog_.window()));
  controls_.installEnded(L"下载出错请重新打开");
  ASSERT_EQ(record_.attention().size(), 1u);
  EXPECT_EQ(record_.attention()[0].window, Id());
  EXPECT_EQ(record_.attention()[0].what, "下载出错请重新打开");

  ::ShowWindow(dialog_.window(), SW_RESTORE);
  HWND other = ::CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ::SetForegroundWindow(other);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return ::GetForegroundWindow() == other; }));
  controls_.installEnded(L"");
  ::DestroyWindow(other);
  ASSERT_EQ(record_.attention().size(), 2u);
  EXPECT_EQ(record_.attention()[1].what, "游戏已安装完成，可以开始游戏了");
}

}  // namespace
