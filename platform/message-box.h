#pragma once
// The launcher's message box: a warning with one OK button and no owner window.
#include <string>

namespace platform {

// Returns once the player has dismissed the box; its modal loop keeps the other windows drawn
// meanwhile. The GTK box runs on the GUI thread only: worker threads reach it through the dialog's
// synchronous GUI calls, which wait for the dismissal and let the worker go once the dialog is
// gone, since a box that no loop would ever run must not hold a thread forever. The Windows box
// runs on whichever thread calls it, the install worker's included, with no dialog in between.
void ShowWarningBox(const std::string& text, const std::string& caption);

}  // namespace platform
