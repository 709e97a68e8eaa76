#include "ui/progress-win32.h"

#include <windows.h>
#include <commctrl.h>

#include "ui/progress-fill.h"

namespace ui {
namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr COLORREF kTrackColour = RGB(160, 150, 201);
constexpr COLORREF kFillColour = RGB(138, 206, 249);

}  // namespace

struct ProgressProc {
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<CProgress*>(data);
    switch (message) {
      case WM_PAINT: self->OnPaint(); return 0;
      case WM_ERASEBKGND: return TRUE;  // the paint covers the whole client area
      case WM_NCDESTROY:
        ::RemoveWindowSubclass(window, Proc, kSubclassId);
        self->m_hWnd = nullptr;
        break;
      default: break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
  }
};

CProgress::~CProgress() {
  if (m_hWnd != nullptr) ::RemoveWindowSubclass(m_hWnd, ProgressProc::Proc, kSubclassId);
}

void CProgress::SubclassWindow(HWND bar) {
  m_hWnd = bar;
  ::SetWindowSubclass(bar, ProgressProc::Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void CProgress::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  Paint(dc);
  ::EndPaint(m_hWnd, &ps);
}

void CProgress::RedrawNow(HWND bar) { ::RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

int CProgress::FilledWidth() const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  PBRANGE range{};
  ::SendMessageW(m_hWnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  const int position = static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0));
  return ProgressFillWidth(client.right - client.left, range.iLow, range.iHigh, position);
}

void CProgress::Paint(HDC dc) const {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  HBRUSH track = ::CreateSolidBrush(kTrackColour);
  HBRUSH fill = ::CreateSolidBrush(kFillColour);
  ::FillRect(dc, &client, track);
  RECT filled = client;
  filled.right = client.left + FilledWidth();
  ::FillRect(dc, &filled, fill);
  ::DeleteObject(track);
  ::DeleteObject(fill);
}

}  // namespace ui
