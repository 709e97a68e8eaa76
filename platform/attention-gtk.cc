#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/attention.h"
#include "platform/session-bus-gio.h"
#include "platform/shortcut-posix.h"

namespace platform {
namespace {

// The toolkit's window for the launcher's own window `id`; null for any other.
GtkWindow* OwnWindow(WindowId id) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, static_cast<Window>(id));
  if (window == nullptr) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(window, &widget);
  return widget != nullptr && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// The hint is the program's to clear: it goes once the player has come to the window.
gboolean ClearUrgency(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(ClearUrgency), nullptr);
  return FALSE;
}

void NotificationSent(GObject* bus, GAsyncResult* result, gpointer) {
  // No service, or one that refused: the urgency hint has called the player all the same.
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)) {
    g_variant_unref(reply);
  }
}

void Notify(const std::string& title, const std::string& text) {
  WithSessionBus([title, text](GDBusConnection* bus) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kMenuEntryId));
    // Without auto-start: only a service that runs already shows it; none is started for it.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susss@asa{sv}i)", title.c_str(), 0U, "", title.c_str(), text.c_str(),
                                         g_variant_new_strv(nullptr, 0), &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, NotificationSent,
                           nullptr);
  });
}

}  // namespace

bool CallForAttention(WindowId window, const std::string& title, const std::string& text) {
  GtkWindow* own = OwnWindow(window);
  if (own == nullptr) return false;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(own));
  const bool minimized = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (!minimized && gtk_widget_get_visible(GTK_WIDGET(own)) && gtk_window_is_active(own)) return false;
  detail::TellAttentionObserver(window, text);
  gtk_window_set_urgency_hint(own, TRUE);
  g_signal_handlers_disconnect_by_func(own, reinterpret_cast<gpointer>(ClearUrgency), nullptr);
  g_signal_connect(own, "focus-in-event", G_CALLBACK(ClearUrgency), nullptr);
  Notify(title, text);
  return true;
}

}  // namespace platform
