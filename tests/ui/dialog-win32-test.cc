// The main dialog on Windows, in this process: a thread of the test runs it modally, as the
// launcher's main thread does, and the test looks at it and works it from outside through the
// system's own window calls.
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/install-worker.h"
#include "platform/resources.h"
#include "support/gdiplus-session-win32.h"
#include "support/temp-dir.h"
#include "support/wait.h"
#include "dialog-thread-win32.h"
#include "ui/close-notice.h"
#include "ui/dialog-layout.h"
#include "ui/main-dlg-win32.h"
#include "ui/png-image-win32.h"

namespace {

using testing_support::WaitUntil;
using testing_win32::DialogThread;

const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new testing_win32::GdiplusSession);

std::wstring Text(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

RECT Place(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

::testing::AssertionResult At(HWND window, RECT r, ui::Rect expected) {
  const ui::Rect actual{r.left, r.top, r.right - r.left, r.bottom - r.top};
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "control " << ::GetDlgCtrlID(window) << " at " << actual.x << "," << actual.y
                                       << " " << actual.width << "x" << actual.height << ", not " << expected.x << ","
                                       << expected.y << " " << expected.width << "x" << expected.height;
}

// A template place in pixels as the system converts it: each of the four numbers on its own.
ui::Rect InPixels(HWND dialog, ui::Rect du) {
  RECT r{du.x, du.y, du.width, du.height};
  ::MapDialogRect(dialog, &r);
  return ui::Rect{r.left, r.top, r.right, r.bottom};
}

class MainDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    install::g_bInstallFinished = false;
    std::ofstream(installed_ / "cvlclient.exe") << "client";
  }
  std::string InstalledGame() const { return testing_support::Utf8Path(installed_.path()); }
  std::string MissingGame() const { return testing_support::Utf8Path(missing_.path()); }

  testing_support::TempDir installed_;
  testing_support::TempDir missing_;
};

INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The template as it is listed, before the dialog moves anything: a trivial procedure shows it.
TEST_F(MainDialog, TemplateHoldsTheListedStylesAndControls) {
  HWND dialog = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ui::IDD_MAIN_DIALOG), nullptr,
                                     PlainDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  const LONG_PTR style = ::GetWindowLongPtrW(dialog, GWL_STYLE);
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFOREGROUND | DS_SHELLFONT),
            WS_POPUP | DS_SETFOREGROUND | DS_SHELLFONT);
  EXPECT_TRUE(::GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  EXPECT_EQ(Text(dialog), L"");

  const struct {
    int id;
    const wchar_t* className;
    LONG_PTR style;
    bool transparent;
    ui::Rect du;
    const wchar_t* text;
  } controls[] = {
      {ui::IDC_BTN_MIN, L"Button", WS_TABSTOP | BS_PUSHBUTTON, true, ui::kMinButtonDu, L""},
      {ui::IDC_BTN_CLOSE, L"Button", WS_TABSTOP | BS_PUSHBUTTON, true, ui::kCloseButtonDu, L""},
      // The system's bar trades the template's WS_BORDER for an edge of its own, as wide.
      {ui::IDC_PROGRESS, PROGRESS_CLASSW, 0, true, ui::kProgressDu, L""},
      {ui::IDC_STATIC_STATUS, L"Static", WS_GROUP | SS_LEFT, true, ui::kStatusLineDu, L"下载中"},
      {ui::IDC_WEB_FRAME, L"Static", SS_BLACKFRAME, false, ui::kWebFrameDu, L""},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.id);
    HWND control = ::GetDlgItem(dialog, c.id);
    ASSERT_NE(control, nullptr);
    wchar_t className[64] = {};
    ::GetClassNameW(control, className, 64);
    EXPECT_EQ(::lstrcmpiW(className, c.className), 0) << className;
    const LONG_PTR controlStyle = ::GetWindowLongPtrW(control, GWL_STYLE);
    EXPECT_EQ(controlStyle & (WS_CHILD | WS_VISIBLE | c.style), WS_CHILD | WS_VISIBLE | c.style);
    EXPECT_EQ((::GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0, c.transparent);
    EXPECT_TRUE(At(control, Place(control), InPixels(dialog, c.du)));
    EXPECT_EQ(Text(control), c.text);
  }
  ::DestroyWindow(dialog);
}

// With the client in place, at 96 DPI: centred on a screen larger than itself, topmost, the
// controls at their pixel places (the status line at its template place), the finished state,
// the icon.
TEST_F(MainDialog, OpensCentredWithTheControlsInPlaceAndTheInstallFinished) {
  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(screenWidth, 1280) << "the test needs a screen larger than the window";
  ASSERT_GT(screenHeight, 725) << "the test needs a screen larger than the window";
  DialogThread dialog(InstalledGame(), 0);
  ASSERT_NE(dialog.window(), nullptr);

  RECT window{};
  ::GetWindowRect(dialog.window(), &window);
  EXPECT_EQ(window.left, (screenWidth - 1280) / 2);  // 320 on 1920 x 1080
  EXPECT_EQ(window.top, (screenHeight - 725) / 2);   // 177
  EXPECT_EQ(window.right - window.left, 1280);
  EXPECT_EQ(window.bottom - window.top, 725);
  EXPECT_TRUE(::GetWindowLongPtrW(dialog.window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_NE(::SendMessageW(dialog.window(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(dialog.window(), WM_GETICON, ICON_SMALL, 0), 0);

  EXPECT_TRUE(At(dialog.item(ui::IDC_BTN_MIN), Place(dialog.item(ui::IDC_BTN_MIN)), ui::kMinButtonRect));
  EXPECT_TRUE(At(dialog.item(ui::IDC_BTN_CLOSE), Place(dialog.item(ui::IDC_BTN_CLOSE)), ui::kCloseButtonRect));
  EXPECT_TRUE(At(dialog.item(ui::IDC_PROGRESS), Place(dialog.item(ui::IDC_PROGRESS)), ui::kProgressRect));
  EXPECT_TRUE(At(dialog.item(ui::IDC_STATIC_STATUS), Place(dialog.item(ui::IDC_STATIC_STATUS)),
                 InPixels(dialog.window(), ui::kStatusLineDu)));
  EXPECT_TRUE(At(dialog.item(ui::IDC_WEB_FRAME), Place(dialog.item(ui::IDC_WEB_FRAME)), ui::Rect{497, 132, 645, 438}))
      << "the page's placeholder where the page goes";
  EXPECT_TRUE(::GetWindowLongPtrW(dialog.item(ui::IDC_BTN_MIN), GWL_STYLE) & BS_OWNERDRAW);

  EXPECT_EQ(Text(dialog.item(ui::IDC_STATIC_STATUS)), L"下载完成");
  PBRANGE range{};
  ::SendMessageW(dialog.item(ui::IDC_PROGRESS), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
  EXPECT_EQ(::SendMessageW(dialog.item(ui::IDC_PROGRESS), PBM_GETPOS, 0, 0), 100);
  EXPECT_TRUE(install::g_bInstallFinished);
  EXPECT_FALSE(dialog.controls()) << "no install threads";
}

// Finds a pixel of the background picture with the given alpha.
std::optional<POINT> PixelWithAlpha(const ui::CImage& picture, std::uint8_t alpha) {
  for (int y = 0; y < picture.GetHeight(); ++y) {
    for (int x = 0; x < picture.GetWidth(); ++x) {
      if (picture.GetBits()[y * picture.GetPitch() + 4 * x + 3] == alpha) return POINT{x, y};
    }
  }
  return std::nullopt;
}

std::array<int, 3> Rgb(COLORREF colour) { return {GetRValue(colour), GetGValue(colour), GetBValue(colour)}; }

// The screen's pixels under the window, read back from the display.
class ScreenShot {
 public:
  explicit ScreenShot(RECT r) : origin_{r.left, r.top}, width_(r.right - r.left) {
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width_, -(r.bottom - r.top), 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, bitmap_);
    ::BitBlt(memory, 0, 0, width_, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory, previous);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    bits_ = static_cast<const std::uint32_t*>(bits);
  }
  ~ScreenShot() { ::DeleteObject(bitmap_); }
  ScreenShot(const ScreenShot&) = delete;
  ScreenShot& operator=(const ScreenShot&) = delete;

  // The pixel at window coordinates.
  std::array<int, 3> At(int x, int y) const {
    const std::uint32_t p = bits_[y * width_ + x];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }

 private:
  POINT origin_;
  int width_;
  HBITMAP bitmap_ = nullptr;
  const std::uint32_t* bits_ = nullptr;
};

// The window's region is the background's pixels of alpha 120 and more; the screen shows the
// picture, the buttons' pictures blended over it, and the bar's two colours split at the fill
// width of its position.
TEST_F(MainDialog, ShapeAndPixelsFollowThePictures) {
  DialogThread dialog(InstalledGame(), 0);
  ASSERT_NE(dialog.window(), nullptr);
  ui::CImage background;
  background.Load(*platform::FindEmbeddedResource("PNG", 155));
  ASSERT_EQ(background.GetWidth(), 1280);
  const auto outside = PixelWithAlpha(background, 119);
  const auto inside = PixelWithAlpha(background, 120);
  ASSERT_TRUE(outside && inside);
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(dialog.window(), region), ERROR);
  EXPECT_FALSE(::PtInRegion(region, outside->x, outside->y));
  EXPECT_TRUE(::PtInRegion(region, inside->x, inside->y));
  ::DeleteObject(region);

  // Half the range: 277 of the 554 pixels inside the bar's border.
  HWND bar = dialog.item(ui::IDC_PROGRESS);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
  ::SendMessageW(bar, PBM_SETPOS, 50, 0);
  // Every window of the dialog painted before the screen is read.
  ::RedrawWindow(dialog.window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT window{};
  ::GetWindowRect(dialog.window(), &window);
  const ScreenShot shot(window);

  auto picture = [&](const ui::CImage& image, int x, int y) {
    const std::uint8_t* p = image.GetBits() + y * image.GetPitch() + 4 * x;
    return std::array<int, 4>{p[2], p[1], p[0], p[3]};
  };
  for (POINT p : {POINT{640, 650}, POINT{1000, 60}, POINT{300, 300}}) {
    const auto expected = picture(background, p.x, p.y);
    ASSERT_EQ(expected[3], 255);
    EXPECT_EQ(shot.At(p.x, p.y), (std::array<int, 3>{expected[0], expected[1], expected[2]})) << p.x << "," << p.y;
  }

  // A button's pixel: its premultiplied picture over the background, within rounding.
  for (const auto& [id, place] : {std::pair{131, ui::kMinButtonRect}, std::pair{137, ui::kCloseButtonRect}}) {
    ui::CImage button;
    ASSERT_TRUE(ui::LoadPngResource(button, id));
    for (POINT p : {POINT{place.width / 2, place.height / 2}, POINT{3, place.height / 2}, POINT{1, 1}}) {
      const auto src = picture(button, p.x, p.y);
      const auto under = picture(background, place.x + p.x, place.y + p.y);
      const auto seen = shot.At(place.x + p.x, place.y + p.y);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(seen[c], src[c] + under[c] * (255 - src[3]) / 255, 2) << id << " at " << p.x << "," << p.y;
      }
    }
  }

  const int y = ui::kProgressRect.y + ui::kProgressRect.height / 2;
  const int client = ui::kProgressRect.x + 1;
  EXPECT_EQ(shot.At(client, y), Rgb(RGB(138, 206, 249)));
  EXPECT_EQ(shot.At(client + 276, y), Rgb(RGB(138, 206, 249)));
  EXPECT_EQ(shot.At(client + 277, y), Rgb(RGB(160, 150, 201)));
  EXPECT_EQ(shot.At(client + 553, y), Rgb(RGB(160, 150, 201)));
}

std::wstring DialogText(HWND box, int id) {
  wchar_t text[256] = {};
  ::GetDlgItemTextW(box, id, text, 256);
  return text;
}

BOOL CALLBACK FindIconControl(HWND child, LPARAM found) {
  if ((::GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
  *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
  return FALSE;
}

// The icon a message box shows, from its icon control.
HICON BoxIcon(HWND box) {
  HICON icon = nullptr;
  ::EnumChildWindows(box, FindIconControl, reinterpret_cast<LPARAM>(&icon));
  return icon;
}

// While the install runs the close button only shows the warning box, which has no owner, and
// the dialog stays; once it has finished the button closes the dialog.
TEST_F(MainDialog, CloseButtonWaitsForTheInstall) {
  DialogThread dialog(MissingGame(), 0);
  ASSERT_NE(dialog.window(), nullptr);
  ASSERT_TRUE(dialog.controls()) << "the install threads were started";
  EXPECT_EQ(Text(dialog.item(ui::IDC_STATIC_STATUS)), L"下载中");
  EXPECT_EQ(::SendMessageW(dialog.item(ui::IDC_PROGRESS), PBM_GETPOS, 0, 0), 0);

  dialog.Click(ui::IDC_BTN_CLOSE);
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = ::FindWindowW(L"#32770", L"提示")) != nullptr; }));
  EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
  EXPECT_EQ(DialogText(box, 0xFFFF), L"游戏正在下载，请稍后关闭");
  EXPECT_EQ(BoxIcon(box), ::LoadIconW(nullptr, IDI_WARNING));
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
  EXPECT_FALSE(dialog.Result(std::chrono::milliseconds(300))) << "the dialog stays";
  EXPECT_TRUE(::IsWindowVisible(dialog.window()));

  // The worker's calls reach the controls from its own thread.
  const install::InstallControls controls = *dialog.controls();
  controls.setStatusText(L"正在安装...");
  EXPECT_EQ(Text(dialog.item(ui::IDC_STATIC_STATUS)), L"正在安装...");
  controls.setProgressRange(500, 2000);
  controls.setProgressPos(1250);
  controls.paintProgress();
  EXPECT_EQ(::SendMessageW(dialog.item(ui::IDC_PROGRESS), PBM_GETPOS, 0, 0), 1250);

  install::g_bInstallFinished = true;
  dialog.Click(ui::IDC_BTN_CLOSE);
  EXPECT_EQ(dialog.Result(), 0);
  EXPECT_FALSE(::IsWindow(dialog.window()));
  // Once the dialog is gone the worker's calls fail at once.
  controls.setStatusText(L"下载完成");
  controls.setProgressPos(2000);
}

// Enter is the dialog's OK, which does nothing: the Esc after it ends the run as IDCANCEL.
TEST_F(MainDialog, EnterDoesNothingAndEscCancels) {
  DialogThread dialog(InstalledGame(), 0);
  ASSERT_NE(dialog.window(), nullptr);
  ::PostMessageW(dialog.window(), WM_KEYDOWN, VK_RETURN, 0);
  ::PostMessageW(dialog.window(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(dialog.Result(), IDCANCEL);
}

// The close button tells the window named by --winid, in another process, with exactly one
// WM_COPYDATA of the 528-byte record; --winid 0 or negative tells no one.
TEST_F(MainDialog, CloseNoticeGoesOnlyToAPositiveWindow) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring receiverPath = self;
  receiverPath = receiverPath.substr(0, receiverPath.find_last_of(L"\\/") + 1) + L"close_notice_receiver.exe";
  const std::wstring title = L"cvl-notice-receiver-" + std::to_wstring(::GetCurrentProcessId());
  const std::filesystem::path records = missing_ / "records.bin";
  std::wstring commandLine = L"\"" + receiverPath + L"\" " + title + L" \"" + records.wstring() + L"\"";
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION receiver{};
  ASSERT_TRUE(::CreateProcessW(receiverPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &receiver));
  HWND target = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (target = ::FindWindowW(nullptr, title.c_str())) != nullptr; }));
  const auto winId = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(target));

  for (std::int32_t id : {0, -winId, winId}) {
    DialogThread dialog(InstalledGame(), id);
    ASSERT_NE(dialog.window(), nullptr);
    dialog.Click(ui::IDC_BTN_CLOSE);
    EXPECT_EQ(dialog.Result(), 0) << id;
  }
  ::PostMessageW(target, WM_CLOSE, 0, 0);
  ASSERT_EQ(::WaitForSingleObject(receiver.hProcess, static_cast<DWORD>(testing_support::kEventLimit.count())),
            WAIT_OBJECT_0);
  ::CloseHandle(receiver.hThread);
  ::CloseHandle(receiver.hProcess);

  std::ifstream in(records, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 12 + ui::kCloseNoticeSize) << "exactly one notice";
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  EXPECT_EQ(le32(0), static_cast<std::uint32_t>(winId)) << "wParam";
  EXPECT_EQ(le32(4), 1u) << "dwData";
  EXPECT_EQ(le32(8), ui::kCloseNoticeSize) << "cbData";
  const auto record = ui::CloseNoticeRecord();
  EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin() + 12));
}

}  // namespace
