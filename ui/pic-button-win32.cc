#include "ui/pic-button-win32.h"

#include <windows.h>
#include <commctrl.h>

namespace ui {
namespace {

constexpr UINT_PTR kSubclassId = 1;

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

struct PicButtonProc {
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<CPicButton*>(data);
    switch (message) {
      case WM_ERASEBKGND: return self->OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, Proc, kSubclassId);
        self->m_hWnd = nullptr;
        break;
      default: break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
  }
};

CPicButton::~CPicButton() {
  if (m_hWnd != nullptr) ::RemoveWindowSubclass(m_hWnd, PicButtonProc::Proc, kSubclassId);
}

void CPicButton::SubclassWindow(HWND button) {
  m_hWnd = button;
  PreSubclassWindow();
  ::SetWindowSubclass(button, PicButtonProc::Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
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
