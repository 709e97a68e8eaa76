/*
 * Provides a bare test host for the web view. The constructor builds an undecorated window at the
 * screen's top-left corner with a fixed container, adds the placeholder label when asked, shows
 * everything, and pumps GTK until the window is mapped. Weak pointers clear window_ and
 * placeholder_ when GTK destroys those widgets. WaitUntil and RunFor drive the default main
 * context for the tests.
 */
#include "test-host.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "web/html-view-place.h"

TestHost::TestHost() : TestHost(Options{}) {}

TestHost::TestHost(Options options) : options_(options) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Once the window is destroyed, by the view or by DestroyWindow, window_ becomes null, so the
  // destructor and WindowHandle never touch a freed widget.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 725);
  gtk_window_move(GTK_WINDOW(window_), 0, 0);
  fixed_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  if (options_.placeholder) {
    placeholder_ = gtk_label_new("placeholder 1009");
    g_object_add_weak_pointer(G_OBJECT(placeholder_), reinterpret_cast<gpointer*>(&placeholder_));
    gtk_fixed_put(GTK_FIXED(fixed_), placeholder_, 497, 132);
  }
  gtk_widget_show_all(window_);
  // The X window exists only once the widget is realized; until then WindowHandle returns 0.
  WaitUntil([this] { return gtk_widget_get_mapped(window_); });
}

TestHost::~TestHost() {
  if (window_) gtk_widget_destroy(window_);
  // Lets the destroy events run before the next test starts.
  RunFor(0.05);
}

GtkWidget* TestHost::GetDlgItem(int id) { return id == web::kViewPlaceholderId ? placeholder_ : nullptr; }

GtkFixed* TestHost::ClientArea() { return GTK_FIXED(fixed_); }

std::int32_t TestHost::WindowHandle() {
  if (!window_ || !gtk_widget_get_window(window_)) return 0;
  return static_cast<std::int32_t>(GDK_WINDOW_XID(gtk_widget_get_window(window_)));
}

bool TestHost::DestroyWindow() {
  // Every request is counted, even when no window is left or when destroyOnRequest is false and
  // the call only reports true.
  ++destroyRequests;
  if (!window_) return false;
  if (options_.destroyOnRequest) gtk_widget_destroy(window_);
  return true;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // When no event was pending, it sleeps 5 ms rather than spinning. `done` is checked before the
    // deadline, so a condition already true returns at once.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void RunFor(double seconds) {
  // The predicate is never true, so this runs until the limit; for example, 0.05 s becomes 50 ms.
  WaitUntil([] { return false; },
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds)));
}
