#pragma once
// The desktop's side of the session bus, for tests of what the launcher shows outside its window:
// a private bus, and a connection that listens to the launcher entry's signal as a dock does
// and, when asked, serves notifications as a notification service does.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

// A session bus of its own (GIO's test bus, a dbus-daemon) while it lives: DBUS_SESSION_BUS_ADDRESS
// names it, where the launcher looks for the desktop's.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

 private:
  GTestDBus* bus_ = nullptr;
};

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

// Its callbacks run on the thread-default main context of the thread that made it, only while
// that context is iterated (the window tests' PumpUntil, or WaitUntil below).
class Desktop {
 public:
  Desktop();  // on the bus in DBUS_SESSION_BUS_ADDRESS
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Ok() const { return connection_ != nullptr; }

  // Serves org.freedesktop.Notifications from now on; true once the bus has given it the name.
  bool ServeNotifications();

  // Iterates the main context until `done`; false when the tests' event limit passed first.
  static bool WaitUntil(const std::function<bool()>& done);

  std::vector<EntryUpdate> updates;
  std::vector<Notification> notifications;

 private:
  friend struct DesktopCallbacks;
  GDBusConnection* connection_ = nullptr;
  unsigned subscription_ = 0;
  unsigned registration_ = 0;
  unsigned owner_ = 0;
  bool named_ = false;
};

}  // namespace uitest
