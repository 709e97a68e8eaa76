/*
 * Shows a modal GTK warning dialog and blocks until it is dismissed.
 */
#include "platform/message-box.h"

#include <gtk/gtk.h>

namespace platform {

void ShowWarningBox(const std::string& text, const std::string& caption) {
  // The text goes through "%s", so percent signs in it print as they are.
  GtkWidget* box =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace platform
