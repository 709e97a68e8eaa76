/*
 * Runs a D-Bus session bus of the tests' own and a connection that plays the desktop's part on it.
 * PrivateSessionBus starts GIO's test bus while keeping DISPLAY, so it must be made before any
 * Desktop that reads the bus address from the environment. Desktop subscribes at construction to
 * the launcher entry's Update signal and adds each one to updates. ServeNotifications additionally
 * exports a Notify method and claims the notification service's name, adding each call to
 * notifications. All callbacks run only while the main context is iterated, which WaitUntil does.
 */
#include "desktop-bus.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/wait.h"

namespace uitest {

namespace {

// GIO's test bus clears DISPLAY, going up and going down, which the window tests need beside it.
void KeepingDisplay(const std::function<void()>& step) {
  // The value is copied into a string before step runs, because step may change the environment
  // the returned pointer refers to. If DISPLAY was unset, it is left as step leaves it.
  const char* display = std::getenv("DISPLAY");
  const std::string kept = display != nullptr ? display : "";
  step();
  if (display != nullptr) setenv("DISPLAY", kept.c_str(), 1);
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  KeepingDisplay([&] { g_test_dbus_up(bus_); });
}

PrivateSessionBus::~PrivateSessionBus() {
  KeepingDisplay([&] { g_test_dbus_down(bus_); });
  g_object_unref(bus_);
}

namespace {

// The in-arguments must match, in order, the format string OnNotify uses to unpack them.
constexpr char kNotificationsXml[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method></interface></node>";

}  // namespace

struct DesktopCallbacks {
  static void OnUpdate(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer self) {
    const gchar* uri = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    EntryUpdate update;
    update.uri = uri;
    // g_variant_lookup leaves its target unchanged when the key is missing or has another type, so
    // progress stays -1 and both flags stay false.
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
    // The null pointers skip the fields that are not kept; only the 4th and 5th strings are kept.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body, nullptr, nullptr,
                  nullptr);
    auto* desktop = static_cast<Desktop*>(self);
    desktop->notifications.push_back({summary, body});
    // The reply id is the count after the push, so the first notification gets 1 and the second
    // gets 2.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u)", static_cast<guint>(desktop->notifications.size())));
  }

  static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<Desktop*>(self)->named_ = true;
  }
};

Desktop::Desktop() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without an address, connection_ stays null, Ok() returns false, and the destructor does
  // nothing.
  if (address == nullptr) return;
  // Authenticating and registering with the bus lets this connection receive signals routed by the
  // bus and own names. Any error is dropped, leaving connection_ null.
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (connection_ == nullptr) return;
  // Null sender and path accept the Update signal from any sender and any object.
  subscription_ =
      g_dbus_connection_signal_subscribe(connection_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, DesktopCallbacks::OnUpdate, this, nullptr);
}

Desktop::~Desktop() {
  if (connection_ == nullptr) return;
  // Both ids are nonzero only after ServeNotifications has run, and they are released before the
  // connection closes.
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  if (owner_ != 0) g_bus_unown_name(owner_);
  g_dbus_connection_signal_unsubscribe(connection_, subscription_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool Desktop::ServeNotifications() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
  // GIO keeps a pointer to the vtable for as long as the object stays registered, so the vtable is
  // static.
  static const GDBusInterfaceVTable vtable{DesktopCallbacks::OnNotify, nullptr, nullptr, {}};
  // This call needs a connection, so call it only when Ok() is true. The registration holds its
  // own reference to the interface info, which allows the node to be released right after.
  registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  // No name-lost handler is given, so if the name never arrives WaitUntil simply runs out.
  owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                        DesktopCallbacks::OnNameAcquired, nullptr, this, nullptr);
  return WaitUntil([&] { return named_; });
}

bool Desktop::WaitUntil(const std::function<bool()>& done) {
  return testing_support::WaitUntil(
      [&] {
        // Drains every pending event without blocking, then tests done. The step repeats every 5
        // ms up to the tests' event limit.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return done();
      },
      testing_support::kEventLimit, std::chrono::milliseconds(5));
}

}  // namespace uitest
