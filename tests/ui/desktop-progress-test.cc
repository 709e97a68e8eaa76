// What the desktop shows of the install outside the window, on a private session bus of the
// test's own: the launcher entry's progress signal as a dock receives it, and the notification
// at the install's end, received by a small notification service of the test's.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop-bus.h"
#include "gui-environment.h"
#include "platform/taskbar-progress.h"
#include "support/temp-dir.h"
#include "ui/main-dlg-gtk.h"
#include "x-server.h"

namespace ui {
namespace {

using uitest::EntryUpdate;
using uitest::PumpUntil;

// One bus for the whole program: the launcher keeps its connection for the process's life.
class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override { bus_ = std::make_unique<uitest::PrivateSessionBus>(); }
  void TearDown() override { bus_.reset(); }

 private:
  std::unique_ptr<uitest::PrivateSessionBus> bus_;
};

[[maybe_unused]] ::testing::Environment* const g_bus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

class DesktopProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install::g_bInstallFinished = false;
    ASSERT_TRUE(desktop_.Ok());
    MainDlg::Services services;
    services.gameDir = game_.path().string();
    services.startInstall = [this](install::InstallControls controls) { controls_ = std::move(controls); };
    dialog_ = std::make_unique<MainDlg>(std::move(services));
    dialog_->Create();
    ASSERT_TRUE(controls_.has_value());
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(dialog_->Window()); }));
  }

  // Runs `calls` on a thread of its own, as the install threads make them, while this thread
  // runs the window's loop, until they have returned and `seen` holds.
  bool FromInstallThread(const std::function<void(const install::InstallControls&)>& calls,
                         const std::function<bool()>& seen) {
    std::atomic<bool> returned{false};
    std::thread worker([&] {
      calls(*controls_);
      returned = true;
    });
    const bool done = PumpUntil([&] { return returned && seen(); });
    worker.join();
    return done;
  }

  bool Minimize() {
    gtk_window_iconify(dialog_->Window());
    return PumpUntil([&] {
      return (gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(dialog_->Window()))) &
              GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
  }

  uitest::Desktop desktop_;
  testing_support::TempDir game_;
  std::optional<install::InstallControls> controls_;
  std::unique_ptr<MainDlg> dialog_;
};

// The entry follows the bar's share, sends nothing for a move that does not change it, and
// shows no progress once the game is ready.
TEST_F(DesktopProgressTest, TheLauncherEntryFollowsTheBarAndClearsWhenTheGameIsReady) {
  ASSERT_TRUE(FromInstallThread(
      [](const install::InstallControls& controls) {
        controls.setProgressRange(0, 2000);
        controls.setProgressPos(500);
        controls.setProgressPos(500);
        controls.setProgressPos(2000);
        controls.installEnded(L"");
      },
      [&] { return desktop_.updates.size() >= 3; }));
  ASSERT_EQ(desktop_.updates.size(), 3u);
  for (const EntryUpdate& update : desktop_.updates) {
    EXPECT_EQ(update.uri, "application://io.corvela.Launcher.desktop");
    EXPECT_FALSE(update.urgent);
  }
  EXPECT_DOUBLE_EQ(desktop_.updates[0].progress, 0.25);
  EXPECT_TRUE(desktop_.updates[0].visible);
  EXPECT_DOUBLE_EQ(desktop_.updates[1].progress, 1.0);
  EXPECT_TRUE(desktop_.updates[1].visible);
  EXPECT_FALSE(desktop_.updates[2].visible);
}

// A failed install keeps the share at which it failed and asks for the player, and the
// monitor's polls while the failure's box is up leave it so.
TEST_F(DesktopProgressTest, AFailedInstallLeavesTheEntryUrgent) {
  // What the dialog asks of the platform, seen as it asks: a poll that changed the entry would
  // show here by the time the calls have returned.
  std::vector<platform::TaskbarProgress> asked;
  platform::ObserveTaskbarProgress(
      [&](platform::WindowId, const platform::TaskbarProgress& progress) { asked.push_back(progress); });
  const bool seen = FromInstallThread(
      [](const install::InstallControls& controls) {
        controls.setProgressRange(0, 1000);
        controls.setProgressPos(300);
        controls.installEnded(L"下载出错请重新打开");
        controls.setProgressPos(300);
      },
      [&] { return desktop_.updates.size() >= 2; });
  platform::ObserveTaskbarProgress(nullptr);
  ASSERT_TRUE(seen);
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_EQ(desktop_.updates.size(), 2u);
  EXPECT_DOUBLE_EQ(desktop_.updates[1].progress, 0.3);
  EXPECT_TRUE(desktop_.updates[1].visible);
  EXPECT_TRUE(desktop_.updates[1].urgent);
}

// In front, the player sees the end in the window: no notification, no hint. Minimized, one
// notification says it, with the failure's own words when it failed, and the window's urgency
// hint stays until the player comes back to it. The notification leaves before the entry's
// update, so each update is the point by which it must have come.
TEST_F(DesktopProgressTest, TheEndIsNotifiedOnlyWhileThePlayerLooksElsewhere) {
  ASSERT_TRUE(desktop_.ServeNotifications());
  const auto end = [&](const std::wstring& failure) {
    const std::size_t seen = desktop_.updates.size();
    return FromInstallThread([&](const install::InstallControls& controls) { controls.installEnded(failure); },
                             [&] { return desktop_.updates.size() > seen; });
  };
  ASSERT_TRUE(end(L""));
  EXPECT_TRUE(desktop_.notifications.empty());
  EXPECT_FALSE(gtk_window_get_urgency_hint(dialog_->Window()));

  ASSERT_TRUE(Minimize());
  ASSERT_TRUE(end(L"磁盘空间不足"));
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].summary, "Corvela");
  EXPECT_EQ(desktop_.notifications[0].body, "磁盘空间不足");
  EXPECT_TRUE(gtk_window_get_urgency_hint(dialog_->Window()));

  gtk_window_present(dialog_->Window());
  EXPECT_TRUE(PumpUntil([&] { return !gtk_window_get_urgency_hint(dialog_->Window()); }));

  ASSERT_TRUE(Minimize());
  ASSERT_TRUE(end(L""));
  ASSERT_EQ(desktop_.notifications.size(), 2u);
  EXPECT_EQ(desktop_.notifications[1].body, "游戏已安装完成，可以开始游戏了");
}

// No notification service on the bus: none is started for the call, and the end reaches the
// entry and the window all the same.
TEST_F(DesktopProgressTest, WithoutANotificationServiceTheEndStillReachesTheEntry) {
  ASSERT_TRUE(Minimize());
  ASSERT_TRUE(FromInstallThread([](const install::InstallControls& controls) { controls.installEnded(L""); },
                                [&] { return !desktop_.updates.empty(); }));
  EXPECT_TRUE(gtk_window_get_urgency_hint(dialog_->Window()));
}

// The taskbar's share of the bar: in thousandths of the range, kept inside it, none for a range
// that holds nothing.
TEST(TaskbarProgressOfBar, IsTheBarsShareInThousandths) {
  using Mark = platform::TaskbarProgress::Mark;
  struct Case {
    int lower, upper, position;
    platform::TaskbarProgress expected;
  } cases[] = {
      {0, 2000, 500, {Mark::kProgress, 250}},
      {0, 3, 1, {Mark::kProgress, 333}},
      {500, 2000, 500, {Mark::kProgress, 0}},
      {500, 2000, 1250, {Mark::kProgress, 500}},
      {0, 100, 150, {Mark::kProgress, 1000}},
      {0, 100, -5, {Mark::kProgress, 0}},
      {0, 2'000'000'000, 1'999'999'999, {Mark::kProgress, 999}},
      {100, 100, 100, {}},
      {100, 0, 50, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaskbarProgressOfBar(c.lower, c.upper, c.position), c.expected)
        << c.lower << ".." << c.upper << " at " << c.position;
  }
}

}  // namespace
}  // namespace ui
