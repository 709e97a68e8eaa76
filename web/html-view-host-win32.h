#pragma once
// What the embedded web view needs from the dialog that hosts it on Windows, and all it knows of
// it: any dialog with the placeholder control (web/html-view-place.h) can host the view; the
// main dialog is the launcher's.
#include <cstdint>

typedef struct HWND__* HWND;

class IHtmlViewHost {
 public:
  virtual ~IHtmlViewHost() = default;
  // The control `id` of the dialog, or null when the dialog has none.
  virtual HWND GetDlgItem(int id) = 0;
  // The dialog window; children sit at its client coordinates in pixels.
  virtual HWND ClientArea() = 0;
  // Shown normally (restored when minimized), raised, no longer always on top, foreground.
  virtual void BringToFront() = 0;
  // The dialog's window handle as a number; 0 when the window does not exist.
  virtual std::int32_t WindowHandle() = 0;
  // Destroys the dialog's window, which ends its modal run; true on success.
  virtual bool DestroyWindow() = 0;
};
