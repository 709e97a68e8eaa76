#include "platform/session-bus-gio.h"

#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The bus's address where one runs: the session's own, else the per-user bus of systemd's user
// session. GIO's own lookup would go on to autolaunch a bus through X11, which would outlive the
// launcher, for messages that nobody would read.
std::string RunningBusAddress() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  std::string found;
  if (g_file_test(socket, G_FILE_TEST_EXISTS)) {
    gchar* escaped = g_dbus_address_escape_value(socket);
    found = std::string("unix:path=") + escaped;
    g_free(escaped);
  }
  g_free(socket);
  return found;
}

struct SessionBus {
  enum class State { kUnknown, kConnecting, kConnected, kNone };
  State state = State::kUnknown;
  GDBusConnection* connection = nullptr;
  std::vector<std::function<void(GDBusConnection*)>> waiting;
};

// The launcher's one connection; it lives as long as the process.
SessionBus& Bus() {
  static SessionBus* bus = new SessionBus;
  return *bus;
}

void Connected(GObject*, GAsyncResult* result, gpointer) {
  SessionBus& bus = Bus();
  bus.connection = g_dbus_connection_new_for_address_finish(result, nullptr);
  bus.state = bus.connection != nullptr ? SessionBus::State::kConnected : SessionBus::State::kNone;
  auto waiting = std::move(bus.waiting);
  bus.waiting.clear();
  if (bus.connection == nullptr) return;
  for (auto& use : waiting) use(bus.connection);
}

}  // namespace

void WithSessionBus(std::function<void(GDBusConnection* bus)> use) {
  SessionBus& bus = Bus();
  switch (bus.state) {
    case SessionBus::State::kUnknown: {
      const std::string address = RunningBusAddress();
      if (address.empty()) {
        bus.state = SessionBus::State::kNone;
        return;
      }
      bus.state = SessionBus::State::kConnecting;
      bus.waiting.push_back(std::move(use));
      g_dbus_connection_new_for_address(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, Connected, nullptr);
      return;
    }
    case SessionBus::State::kConnecting: bus.waiting.push_back(std::move(use)); return;
    case SessionBus::State::kConnected:
      if (!g_dbus_connection_is_closed(bus.connection)) use(bus.connection);
      return;
    case SessionBus::State::kNone: return;
  }
}

}  // namespace platform
