#pragma once
// A button that is nothing but its picture, alpha-blended over the dialog's background: no face,
// no pressed, focus or hover look. An empty picture draws nothing and the button still clicks.
#include "ui/png-image-win32.h"

typedef struct HWND__* HWND;
typedef struct HDC__* HDC;

namespace ui {

class CPicButton {
 public:
  CPicButton() = default;
  ~CPicButton();
  CPicButton(const CPicButton&) = delete;
  CPicButton& operator=(const CPicButton&) = delete;

  // Takes over the dialog's button and draws it from now on.
  void SubclassWindow(HWND button);
  HWND Handle() const { return m_hWnd; }

  // Filled by the owner before the button is first shown.
  CImage m_image;

 private:
  friend struct PicButtonSubclassPolicy;
  // Makes the button owner-drawn, so that the system never paints its face.
  void PreSubclassWindow();
  bool OnEraseBkgnd(HDC dc);

  HWND m_hWnd = nullptr;
};

}  // namespace ui
