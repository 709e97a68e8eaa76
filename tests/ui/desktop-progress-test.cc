// What the desktop shows of the install outside the window, on a private session bus of the
// test's own: the launcher entry's progress signal as a dock receives it, and the notification
// at the install's end, received by a small notification service of the test's.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui-environment.h"
#include "platform/top-level-window-gtk.h"
#include "support/temp-dir.h"
#include "ui/main-dlg-gtk.h"
#include "x-server.h"

namespace ui {
namespace {

using uitest::PumpUntil;

// A session bus of the test program's own, up before the first test: the launcher finds it
// where it finds the desktop's, in DBUS_SESSION_BUS_ADDRESS.
class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override {
    // GIO's test bus clears DISPLAY, which the window tests set up beside it.
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display != nullptr ? display : "";
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (display != nullptr) setenv("DISPLAY", kept.c_str(), 1);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_bus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// One launcher-entry update as a dock reads it.
struct EntryUpdate {
  std::string uri;
  double progress = -1;
  bool visible = false;
  bool urgent = false;
};

struct Notification {
  std::string summary;
  std::string body;
};

constexpr char kNotificationsXml[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method></interface></node>";

// The desktop's side of the bus: a connection of its own that listens to the launcher entry's
// signal and, when asked, serves org.freedesktop.Notifications.
class Desktop {
 public:
  Desktop() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ == nullptr) return;
    subscription_ =
        g_dbus_connection_signal_subscribe(connection_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnUpdate, this, nullptr);
  }
  ~Desktop() {
    if (connection_ == nullptr) return;
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    if (owner_ != 0) g_bus_unown_name(owner_);
    g_dbus_connection_signal_unsubscribe(connection_, subscription_);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Ok() const { return connection_ != nullptr; }

  // Serves notifications from now on; true once the bus has given it the name.
  bool ServeNotifications() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
    static const GDBusInterfaceVTable vtable{OnNotify, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          OnNameAcquired, nullptr, this, nullptr);
    return PumpUntil([&] { return named_; });
  }

  std::vector<EntryUpdate> updates;
  std::vector<Notification> notifications;

 private:
  static void OnUpdate(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer self) {
    const gchar* uri = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    EntryUpdate update;
    update.uri = uri;
    g_variant_lookup(properties, "progress", "d", &update.progress);
    gboolean visible = FALSE, urgent = FALSE;
    g_variant_lookup(properties, "progress-visible", "b", &visible);
    g_variant_lookup(properties, "urgent", "b", &urgent);
    update.visible = visible != FALSE;
    update.urgent = urgent != FALSE;
    g_variant_unref(properties);
    static_cast<Desktop*>(self)->updates.push_back(update);
  }

  static void OnNotify(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self) {
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body, nullptr, nullptr,
                  nullptr);
    auto* desktop = static_cast<Desktop*>(self);
    desktop->notifications.push_back({summary, body});
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u)", static_cast<guint>(desktop->notifications.size())));
  }

  static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<Desktop*>(self)->named_ = true;
  }

  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
  guint registration_ = 0;
  guint owner_ = 0;
  bool named_ = false;
};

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

  Desktop desktop_;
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

// A failed install keeps the share at which it failed and asks for the player; one that failed
// before any progress shows the whole entry so.
TEST_F(DesktopProgressTest, AFailedInstallLeavesTheEntryUrgent) {
  ASSERT_TRUE(FromInstallThread(
      [](const install::InstallControls& controls) {
        controls.setProgressRange(0, 1000);
        controls.setProgressPos(300);
        controls.installEnded(L"下载出错请重新打开");
      },
      [&] { return desktop_.updates.size() >= 2; }));
  ASSERT_EQ(desktop_.updates.size(), 2u);
  EXPECT_DOUBLE_EQ(desktop_.updates[1].progress, 0.3);
  EXPECT_TRUE(desktop_.updates[1].visible);
  EXPECT_TRUE(desktop_.updates[1].urgent);
}

// In front, the player sees the end in the window: no notification, no hint. Minimized, one
// notification says it, with the failure's own words when it failed, and the window's urgency
// hint stays until the player comes back to it.
TEST_F(DesktopProgressTest, TheEndIsNotifiedOnlyWhileThePlayerLooksElsewhere) {
  ASSERT_TRUE(desktop_.ServeNotifications());
  ASSERT_TRUE(FromInstallThread([](const install::InstallControls& controls) { controls.installEnded(L""); },
                                [&] { return !desktop_.updates.empty(); }));
  EXPECT_FALSE(gtk_window_get_urgency_hint(dialog_->Window()));

  ASSERT_TRUE(Minimize());
  // Sent after the first end's, on the same connection: had the first been notified, its
  // notification would have arrived before this one.
  ASSERT_TRUE(
      FromInstallThread([](const install::InstallControls& controls) { controls.installEnded(L"磁盘空间不足"); },
                        [&] { return !desktop_.notifications.empty(); }));
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].summary, "Corvela");
  EXPECT_EQ(desktop_.notifications[0].body, "磁盘空间不足");
  EXPECT_TRUE(gtk_window_get_urgency_hint(dialog_->Window()));

  gtk_window_present(dialog_->Window());
  EXPECT_TRUE(PumpUntil([&] { return !gtk_window_get_urgency_hint(dialog_->Window()); }));

  ASSERT_TRUE(Minimize());
  ASSERT_TRUE(FromInstallThread([](const install::InstallControls& controls) { controls.installEnded(L""); },
                                [&] { return desktop_.notifications.size() >= 2; }));
  EXPECT_EQ(desktop_.notifications[1].body, "游戏已安装完成，可以开始游戏了");
}

// No notification service on the bus: the call is not answered by a started one, and the
// install's end goes through all the same.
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
