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
#include "ui/dialog-scale.h"
#include "ui/progress-figures.h"
#include "ui/window-shape.h"
#include "util/cvlog/main-logger.h"

namespace ui {
namespace {

constexpr int kPicMinimize = 131;
constexpr int kPicClose = 137;
constexpr int kPicBackground = 155;
constexpr int kIconMain = 160;
constexpr COLORREF kStatusColour = RGB(141, 102, 127);
// Sent by the install threads after they moved the bar, and at the install's end (lParam: the
// failure's words, a std::wstring): the taskbar is the dialog's thread's to tell.
constexpr UINT kBarMovedMessage = WM_APP + 1;
constexpr UINT kInstallEndedMessage = WM_APP + 2;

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

// The screen's DPI: the manifest makes the program DPI-aware, so the system tells its own and
// scales nothing behind the program's back.
int SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDefaultDpi;
}

// The primary monitor less the taskbar and the other desktop bars.
Rect WorkArea(Rect screen) {
  RECT r{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return screen;
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The control's font at `scale` where the system made it for `dpi`; null when it has none.
HFONT ScaledFont(HWND control, Scale scale, int dpi) {
  LOGFONTW font{};
  auto current = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
  if (current == nullptr || ::GetObjectW(current, sizeof font, &font) == 0) return nullptr;
  const int numerator = scale.numerator * kDefaultDpi;
  const int denominator = scale.denominator * dpi;
  font.lfHeight = MulDiv(font.lfHeight, numerator, denominator);
  font.lfWidth = MulDiv(font.lfWidth, numerator, denominator);
  HFONT scaled = ::CreateFontIndirectW(&font);
  if (scaled != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(scaled), FALSE);
  return scaled;
}

// Where the system puts a template place of the dialog at 96 DPI: its dialog units times the base
// units of the dialog's font made at 96 DPI, measured as the system measures them (the average
// width of the 52 Latin letters, rounded, and the font's height). The template's own place where
// the font cannot be measured.
Rect TemplatePlaceAt96Dpi(HWND dialog, Rect du) {
  LOGFONTW font{};
  auto dialogFont = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
  if (dialogFont == nullptr || ::GetObjectW(dialogFont, sizeof font, &font) == 0) return DialogUnitsToPixels(du);
  font.lfHeight = -MulDiv(kDialogFontPoints, kDefaultDpi, 72);
  font.lfWidth = 0;
  HFONT at96 = ::CreateFontIndirectW(&font);
  if (at96 == nullptr) return DialogUnitsToPixels(du);
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  HDC dc = ::GetDC(dialog);
  HGDIOBJ previous = ::SelectObject(dc, at96);
  TEXTMETRICW metrics{};
  SIZE letters{};
  const bool measured = ::GetTextMetricsW(dc, &metrics) && ::GetTextExtentPoint32W(dc, kLetters, 52, &letters);
  ::SelectObject(dc, previous);
  ::ReleaseDC(dialog, dc);
  ::DeleteObject(at96);
  if (!measured) return DialogUnitsToPixels(du);
  return DialogUnitsToPixels(du, (letters.cx / 26 + 1) / 2, metrics.tmHeight);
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
      case kBarMovedMessage: self->OnBarMoved(); return TRUE;
      case kInstallEndedMessage: self->OnInstallEnded(*reinterpret_cast<const std::wstring*>(lParam)); return TRUE;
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
  if (m_statusFont != nullptr) ::DeleteObject(m_statusFont);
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

  // The primary monitor's rectangle starts at 0, 0 on Windows.
  const Rect screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  const Rect workArea = WorkArea(screen);
  const int dpi = SystemDpi();
  const Scale scale = DialogScale(dpi, workArea);
  const Rect size = ScaledDialog(scale);
  LOG_MAIN("screen ", dpi, " dpi, window ", size.width, "x", size.height);

  // Every picture is scaled once, here, to the place it fills.
  const Rect minButton = Scaled(kMinButtonRect, scale);
  LoadPngResource(m_btnMin.m_image, kPicMinimize, minButton.width, minButton.height);
  Move(m_btnMin.Handle(), minButton, false);
  const Rect closeButton = Scaled(kCloseButtonRect, scale);
  LoadPngResource(m_btnClose.m_image, kPicClose, closeButton.width, closeButton.height);
  Move(m_btnClose.Handle(), closeButton, false);
  Move(m_progress.Handle(), Scaled(kProgressRect, scale), true);
  // The status line's template place follows the dialog font's base units, which grow in whole
  // pixels and not as the window does: its place at 96 DPI is scaled instead (at 96 DPI, the
  // template place itself). Its font follows the system's DPI; a window made smaller to fit the
  // work area shrinks it alike.
  Move(m_staticStatus, Scaled(TemplatePlaceAt96Dpi(m_hWnd, kStatusLineDu), scale), false);
  if (scale < Scale{dpi, kDefaultDpi}) m_statusFont = ScaledFont(m_staticStatus, scale, dpi);
  m_progress.CreateFigures(Scaled(kProgressFiguresRect, scale),
                           reinterpret_cast<HFONT>(::SendMessageW(m_staticStatus, WM_GETFONT, 0, 0)));
  // The login page takes its placeholder's place.
  const web::ViewPlace& page = web::kViewPlace;
  Move(GetDlgItem(IDC_WEB_FRAME), Scaled(Rect{page.x, page.y, page.width, page.height}, scale), false);

  m_pBkImage = DecodePngResource(kPicBackground, size.width, size.height);
  LoadPngResource(m_imgShape, kPicBackground, size.width, size.height);
  HRGN shape = ShapeRegion(m_imgShape);

  RECT current{};
  ::GetWindowRect(m_hWnd, &current);
  const Point origin = PlacedOrigin(screen, workArea, Point{current.left, current.top}, size.width, size.height);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::MoveWindow(m_hWnd, origin.x, origin.y, size.width, size.height, TRUE);
  ::SetWindowRgn(m_hWnd, shape, TRUE);  // the window owns the region from here on

  // Before the page: making its control runs message loops, in which a click on the close
  // button would otherwise meet an install not yet known to be finished.
  StartInstallOrShowFinished(*this, m_services);

  if (m_services.createWebView) m_webView = m_services.createWebView(*this);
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
  const int id = ::GetDlgCtrlID(control);
  if (id != IDC_STATIC_STATUS && id != IDC_PROGRESS_FIGURES) return nullptr;
  // Straight onto the background picture.
  ::SetTextColor(dc, kStatusColour);
  ::SetBkMode(dc, TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void MainDlg::OnCancel() { ::EndDialog(m_hWnd, IDCANCEL); }

void MainDlg::OnBarMoved() {
  PBRANGE range{};
  ::SendMessageW(m_progress.Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  const auto position = static_cast<int>(::SendMessageW(m_progress.Handle(), PBM_GETPOS, 0, 0));
  m_desktop.BarMoved(reinterpret_cast<platform::WindowId>(m_hWnd), range.iLow, range.iHigh, position);
}

void MainDlg::OnInstallEnded(const std::wstring& failure) {
  m_desktop.InstallEnded(reinterpret_cast<platform::WindowId>(m_hWnd), platform::WideToUtf8(failure));
}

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

install::InstallControls MainDlg::MakeInstallControls() {
  const HWND status = m_staticStatus;
  const HWND bar = m_progress.Handle();
  const HWND dialog = m_hWnd;
  install::InstallControls controls;
  controls.setStatusText = [status](const std::wstring& text) { ReplaceStatusText(status, text); };
  controls.setProgressRange = [bar](int lower, int upper) { ::SendMessageW(bar, PBM_SETRANGE32, lower, upper); };
  controls.setProgressPos = [bar, dialog](int position) {
    ::SendMessageW(bar, PBM_SETPOS, position, 0);
    ::SendMessageW(dialog, kBarMovedMessage, 0, 0);
  };
  controls.paintProgress = [bar] { CProgress::RedrawNow(bar); };
  controls.setRateText = [figures = m_progress.Figures()](const std::wstring& text) {
    CProgress::SetFigures(figures, text);
  };
  // The worker's own box: it has no owner and holds the worker until it is dismissed.
  controls.messageBox = [](const std::wstring& text, const std::wstring& caption) {
    platform::ShowWarningBox(platform::WideToUtf8(text), platform::WideToUtf8(caption));
  };
  controls.installEnded = [dialog](const std::wstring& failure) {
    ::SendMessageW(dialog, kInstallEndedMessage, 0, reinterpret_cast<LPARAM>(&failure));
  };
  return controls;
}

}  // namespace ui
