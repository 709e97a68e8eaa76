#include <gio/gio.h>

#include <string>

#include "platform/session-bus-gio.h"
#include "platform/shortcut-posix.h"
#include "platform/taskbar-progress.h"

namespace platform {
namespace {

// The desktop's launcher-entry signal: docks and task managers match its application URI with
// the menu entry they show, and take the sender's unique name for the entry's owner.
constexpr char kEntryPath[] = "/io/corvela/Launcher/LauncherEntry";
constexpr char kEntryInterface[] = "com.canonical.Unity.LauncherEntry";

}  // namespace

void ShowTaskbarProgress(WindowId window, const TaskbarProgress& progress) {
  detail::TellTaskbarObserver(window, progress);
  static const std::string entryUri = std::string("application://") + kMenuEntryId + ".desktop";
  WithSessionBus([progress](GDBusConnection* bus) {
    using Mark = TaskbarProgress::Mark;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress.permille / 1000.0));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(progress.mark != Mark::kNone));
    // The entry has no error state of its own: a failed install asks for the player instead.
    g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(progress.mark == Mark::kError));
    g_dbus_connection_emit_signal(bus, nullptr, kEntryPath, kEntryInterface, "Update",
                                  g_variant_new("(sa{sv})", entryUri.c_str(), &properties), nullptr);
  });
}

}  // namespace platform
