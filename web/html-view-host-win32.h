#pragma once
// What the embedded web view needs from the Windows dialog that hosts it, and all it knows of it:
// any window whose template holds the placeholder (web/html-view-place.h) can host the view; the
// main dialog is the launcher's.
#include <windows.h>

class IHtmlViewHost {
 public:
  virtual ~IHtmlViewHost() = default;
  // The dialog's window, parent of the view and of its placeholder.
  virtual HWND GetSafeHwnd() = 0;
  // Destroys the dialog's window, which ends its modal run; true on success.
  virtual bool DestroyWindow() = 0;
};
