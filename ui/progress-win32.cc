/*
 * Paints the system progress bar itself by subclassing it through ControlSubclass with
 * ProgressSubclassPolicy. The control still stores the range and position, so FilledWidth reads
 * them back with PBM_GETRANGE and PBM_GETPOS on every paint. WM_PAINT goes to OnPaint, which fills
 * the track and then the filled part between BeginPaint and EndPaint. The figures line is a
 * separate static control, made in the bar's parent.
 */
#include "ui/progress-win32.h"

#include <windows.h>
#include <commctrl.h>

#include <optional>

#include "ui/control-subclass-win32.h"
#include "ui/progress-figures.h"
#include "ui/progress-fill.h"

namespace ui {
namespace {

constexpr COLORREF kTrackColour = RGB(160, 150, 201);
constexpr COLORREF kFillColour = RGB(138, 206, 249);

}  // namespace

struct ProgressSubclassPolicy {
  static HWND& Window(CProgress& bar) { return bar.m_hWnd; }
  static std::optional<LRESULT> Answer(CProgress& bar, UINT message, WPARAM, LPARAM) {
    switch (message) {
      case WM_PAINT: bar.OnPaint(); return 0;
      // The default erase is skipped because Paint fills every pixel of the client area.
      case WM_ERASEBKGND: return TRUE;  // the paint covers the whole client area
      default: return std::nullopt;
    }
  }
};
using ProgressSubclass = ControlSubclass<ProgressSubclassPolicy>;

CProgress::~CProgress() { ProgressSubclass::Detach(*this); }

void CProgress::SubclassWindow(HWND bar) { ProgressSubclass::Attach(*this, bar); }

void CProgress::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  Paint(dc);
  ::EndPaint(m_hWnd, &ps);
}

// RDW_INVALIDATE marks the whole bar dirty and RDW_UPDATENOW makes it paint before the call
// returns.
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
  // The fill goes over the track from the left edge, so the track colour shows only to the right
  // of FilledWidth.
  filled.right = client.left + FilledWidth();
  ::FillRect(dc, &filled, fill);
  ::DeleteObject(track);
  ::DeleteObject(fill);
}

void CProgress::CreateFigures(Rect place, HFONT font) {
  m_figures = ::CreateWindowExW(WS_EX_TRANSPARENT, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_NOPREFIX,
                                place.x, place.y, place.width, place.height, ::GetParent(m_hWnd),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PROGRESS_FIGURES)),
                                ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(m_figures, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void CProgress::SetFigures(HWND figures, const std::wstring& text) {
  // Hidden while the text changes, so that the transparent line is drawn afresh over the picture.
  ::ShowWindow(figures, SW_HIDE);
  ::SetWindowTextW(figures, text.c_str());
  ::ShowWindow(figures, SW_SHOW);
}

}  // namespace ui
