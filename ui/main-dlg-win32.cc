#include "ui/main-dlg-win32.h"

#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <vector>

#include "platform/encoding.h"
#include "platform/message-box.h"
#include "res/strings.h"
#include "ui/dialog-layout.h"
#include "ui/window-shape.h"
#include "util/cvlog/main-logger.h"

namespace ui {
namespace {

constexpr int kPicMinimize = 131;
constexpr int kPicClose = 137;
constexpr int kPicBackground = 155;
constexpr int kIconMain = 160;
constexpr COLORREF kStatusColour = RGB(141, 102, 127);

void Move(HWND window, Rect r, bool repaint) { ::MoveWindow(window, r.x, r.y, r.width, r.height, repaint); }

// The union of one rectangle per run of pixels with alpha 120 and more.
HRGN ShapeRegion(const CImage& image) {
  HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
  for (const Rect& r : ShapeRectangles(image.GetBits(), image.GetWidth(), image.GetHeight(), image.GetPitch())) {
    HRGN run = ::CreateRectRgn(r.x, r.y, r.x + r.width, r.y + r.height);
    ::CombineRgn(shape, shape, run, RGN_OR);
    ::DeleteObject(run);
  }
  return shape;
}

// Hidden while the text changes, so that the transparent line is drawn afresh over the picture.
void ReplaceStatusText(HWND status, const std::wstring& text) {
  ::ShowWindow(status, SW_HIDE);
  ::SetWindowTextW(status, text.c_str());
  ::ShowWindow(status, SW_SHOW);
}

// A dialog procedure's answer to a message whose result is not its return value.
INT_PTR Answer(HWND dialog, LONG_PTR result) {
  ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

struct MainDlgProc {
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      auto* self = reinterpret_cast<MainDlg*>(lParam);
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->m_hWnd = dialog;
      return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<MainDlg*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    switch (message) {
      case WM_NCHITTEST: return Answer(dialog, self->OnNcHitTest());
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_BTN_MIN:
            if (HIWORD(wParam) == BN_CLICKED) self->OnBnClickedMin();
            return TRUE;
          case IDC_BTN_CLOSE:
            if (HIWORD(wParam) == BN_CLICKED) self->OnBnClickedClose();
            return TRUE;
          case IDOK: self->OnOK(); return TRUE;
          case IDCANCEL: self->OnCancel(); return TRUE;
          default: return FALSE;
        }
      case WM_ERASEBKGND: return Answer(dialog, self->OnEraseBkgnd(reinterpret_cast<HDC>(wParam)));
      case WM_COPYDATA: self->OnCopyData(); return FALSE;
      case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(
            self->OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
      case WM_DRAWITEM: return TRUE;  // the picture buttons are all background
      case WM_DESTROY: self->m_hWnd = nullptr; return FALSE;
      default: return FALSE;
    }
  }
};

MainDlg::MainDlg(DialogServices services) : m_services(std::move(services)) {}

MainDlg::~MainDlg() {
  DestroyWindow();
  m_webView.reset();
  delete m_pBkImage;
}

std::intptr_t MainDlg::DoModal() {
  return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN_DIALOG), nullptr, MainDlgProc::Proc,
                           reinterpret_cast<LPARAM>(this));
}

void MainDlg::DoDataExchange() {
  m_btnClose.SubclassWindow(GetDlgItem(IDC_BTN_CLOSE));
  m_btnMin.SubclassWindow(GetDlgItem(IDC_BTN_MIN));
  m_progress.SubclassWindow(GetDlgItem(IDC_PROGRESS));
  m_staticStatus = GetDlgItem(IDC_STATIC_STATUS);
}

bool MainDlg::OnInitDialog() {
  DoDataExchange();
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  m_hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(kIconMain));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  std::wstring title = platform::Utf8ToWide(res::StringTableEntry(res::IDS_TITLE));
  if (title.size() > 99) title.resize(99);
  ::SetWindowTextW(m_hWnd, title.c_str());

  LoadPngResource(m_btnMin.m_image, kPicMinimize);
  Move(m_btnMin.Handle(), kMinButtonRect, false);
  LoadPngResource(m_btnClose.m_image, kPicClose);
  Move(m_btnClose.Handle(), kCloseButtonRect, false);
  Move(m_progress.Handle(), kProgressRect, true);

  m_pBkImage = DecodePngResource(kPicBackground);
  LoadPngResource(m_imgShape, kPicBackground);
  HRGN shape = ShapeRegion(m_imgShape);

  // The primary monitor's rectangle starts at 0, 0 on Windows.
  RECT current{};
  ::GetWindowRect(m_hWnd, &current);
  const Rect screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  const Point origin = CenteredOrigin(screen, Point{current.left, current.top});
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::MoveWindow(m_hWnd, origin.x, origin.y, kDialogWidth, kDialogHeight, TRUE);
  ::SetWindowRgn(m_hWnd, shape, TRUE);  // the window owns the region from here on

  if (m_services.createWebView) m_webView = m_services.createWebView(*this);

  StartInstallOrShowFinished(*this, m_services);
  return true;
}

std::intptr_t MainDlg::OnNcHitTest() const { return HTCAPTION; }

void MainDlg::OnBnClickedMin() { ::ShowWindow(m_hWnd, SW_MINIMIZE); }

void MainDlg::OnBnClickedClose() { CloseUnlessInstalling(*this, m_services.winId); }

bool MainDlg::OnEraseBkgnd(HDC dc) {
  if (m_pBkImage == nullptr) return false;
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  // The parallelogram (0, 0), (width, 0), (0, height): the picture fills the window.
  const Gdiplus::Point corners[3] = {{0, 0}, {window.right - window.left, 0}, {0, window.bottom - window.top}};
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(m_pBkImage, corners, 3);
  return false;
}

void MainDlg::OnCopyData() { LOG_MAIN("OnWnNotifygame "); }

HBRUSH MainDlg::OnCtlColor(HDC dc, HWND control) {
  if (::GetDlgCtrlID(control) != IDC_STATIC_STATUS) return nullptr;
  // Straight onto the background picture.
  ::SetTextColor(dc, kStatusColour);
  ::SetBkMode(dc, TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void MainDlg::OnCancel() { ::EndDialog(m_hWnd, IDCANCEL); }

HWND MainDlg::GetDlgItem(int id) { return m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, id) : nullptr; }

void MainDlg::BringToFront() {
  if (m_hWnd == nullptr) return;
  // Topmost and at once not topmost again puts the window above all others, even where the
  // system refuses it the foreground, without leaving it always on top. Wine raises a window on
  // SetForegroundWindow only after the restore, and BringWindowToTop makes sure of it.
  if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(m_hWnd);
  ::BringWindowToTop(m_hWnd);
}

std::int32_t MainDlg::WindowHandle() { return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(m_hWnd)); }

bool MainDlg::DestroyWindow() { return m_hWnd != nullptr && ::DestroyWindow(m_hWnd); }

void MainDlg::SetStatusText(const std::string& text) { ReplaceStatusText(m_staticStatus, platform::Utf8ToWide(text)); }

void MainDlg::SetProgressRange(int lower, int upper) {
  ::SendMessageW(m_progress.Handle(), PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}

void MainDlg::SetProgressPos(int position) { ::SendMessageW(m_progress.Handle(), PBM_SETPOS, position, 0); }

InstallControls MainDlg::MakeInstallControls() {
  const HWND status = m_staticStatus;
  const HWND bar = m_progress.Handle();
  InstallControls controls;
  controls.setStatusText = [status](const std::wstring& text) { ReplaceStatusText(status, text); };
  controls.setProgressRange = [bar](int lower, int upper) { ::SendMessageW(bar, PBM_SETRANGE32, lower, upper); };
  controls.setProgressPos = [bar](int position) { ::SendMessageW(bar, PBM_SETPOS, position, 0); };
  controls.paintProgress = [bar] { CProgress::RedrawNow(bar); };
  // The worker's own box: it has no owner and holds the worker until it is dismissed.
  controls.messageBox = [](const std::wstring& text, const std::wstring& caption) {
    platform::ShowWarningBox(platform::WideToUtf8(text), platform::WideToUtf8(caption));
  };
  return controls;
}

}  // namespace ui
