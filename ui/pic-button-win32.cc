#include "ui/pic-button-win32.h"

#include <windows.h>

#include <optional>

#include "ui/control-subclass-win32.h"

namespace ui {
namespace {

// Draws the parent's background under the button into `dc`, so that the picture's soft edges
// blend over it whatever order the windows are painted in.
void PaintParentBackground(HWND window, HDC dc) {
  HWND parent = ::GetParent(window);
  if (parent == nullptr) return;
  POINT origin{0, 0};
  ::MapWindowPoints(window, parent, &origin, 1);
  POINT previous;
  ::OffsetViewportOrgEx(dc, -origin.x, -origin.y, &previous);
  ::SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ::SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}

}  // namespace

struct PicButtonSubclassPolicy {
  static HWND& Window(CPicButton& button) { return button.m_hWnd; }
  static std::optional<LRESULT> Answer(CPicButton& button, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_ERASEBKGND) return button.OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    return std::nullopt;
  }
};
using PicButtonSubclass = ControlSubclass<PicButtonSubclassPolicy>;

CPicButton::~CPicButton() { PicButtonSubclass::Detach(*this); }

void CPicButton::SubclassWindow(HWND button) {
  m_hWnd = button;
  PreSubclassWindow();
  PicButtonSubclass::Attach(*this, button);
}

void CPicButton::PreSubclassWindow() {
  const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style | BS_OWNERDRAW);
}

bool CPicButton::OnEraseBkgnd(HDC dc) {
  PaintParentBackground(m_hWnd, dc);
  if (!m_image.IsNull()) {
    // At (0, 0) in the picture's own size: no scaling, no centring.
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ previous = ::SelectObject(memory, m_image.Handle());
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, static_cast<BYTE>(m_image.GetBPP() == 32 ? AC_SRC_ALPHA : 0)};
    ::AlphaBlend(dc, 0, 0, m_image.GetWidth(), m_image.GetHeight(), memory, 0, 0, m_image.GetWidth(),
                 m_image.GetHeight(), blend);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
  }
  ::SetBkMode(dc, TRANSPARENT);
  return true;
}

}  // namespace ui
