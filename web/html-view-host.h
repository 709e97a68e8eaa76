#pragma once
// What the embedded web view (web/base-html-view.h) needs from the dialog that hosts it, and all
// it knows of it, the same for every toolkit: any window with the placeholder control
// (web/html-view-place.h) can host the view; the main dialog is the launcher's. Only the types of
// the toolkit's windows differ.
#include <cstdint>

#if defined(_WIN32)
typedef struct HWND__* HWND;
#else
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkFixed GtkFixed;
#endif

namespace web {
#if defined(_WIN32)
using HostControl = HWND;     // a control of the dialog
using HostClientArea = HWND;  // the dialog window itself
#else
using HostControl = GtkWidget*;
using HostClientArea = GtkFixed*;  // the fixed container that fills the dialog's window
#endif
}  // namespace web

class IHtmlViewHost {
 public:
  virtual ~IHtmlViewHost() = default;
  // The control `id` inside ClientArea(), or null when the dialog has none.
  virtual web::HostControl GetDlgItem(int id) = 0;
  // The dialog's client area; children sit at its client coordinates in pixels.
  virtual web::HostClientArea ClientArea() = 0;
  // Shown normally (restored when minimized), raised, no longer always on top, foreground.
  virtual void BringToFront() = 0;
  // The dialog's window as a number (the X11 window id, the Windows handle); 0 when the window
  // does not exist.
  virtual std::int32_t WindowHandle() = 0;
  // Destroys the dialog's window, which ends its modal run; true on success.
  virtual bool DestroyWindow() = 0;
};
