// The real cvl_qx.exe under Wine on a scaled screen: the DPI goes into the registry before the
// launcher starts (the system reads it when a process starts), and the window, its shape, its
// controls and the page must all be at the scale the launcher chose, with the close button where
// the scaled picture draws it.
// First: httplib.h brings Winsock's headers, which must come before windows.h.
#include "support/loopback-server.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "launcher-process-win32.h"
#include "platform/registry.h"
#include "support/launcher-sandbox.h"
#include "support/wait.h"
#include "support/win32-session.h"
#include "ui/dialog-layout.h"
#include "ui/dialog-scale.h"
#include "ui/png-image-win32.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::WaitUntil;

const fs::path kLauncher = fs::absolute(CVL_QX);
constexpr char kDesktopKey[] = "Control Panel\\Desktop";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ui::Rect ClientPlace(HWND dialog, int id) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dialog, id), &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return ui::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Points of the background picture well inside and well outside its shape: along its middle row
// and column, from each end, the last pixel whose 7 x 7 neighbourhood is wholly transparent and
// the first whose neighbourhood is wholly opaque. Any filter that scales the picture keeps them
// so, and they lie next to the edges, where a shape of the unscaled picture is far off.
struct ShapePoints {
  std::vector<POINT> inside, outside;
};

ShapePoints PointsBesideTheEdges() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  ShapePoints points;
  {
    const std::string png = ReadAll(CVL_BACKGROUND_ART);
    ui::CImage picture;
    picture.Load(std::span(reinterpret_cast<const unsigned char*>(png.data()), png.size()));
    const int width = picture.GetWidth(), height = picture.GetHeight();
    auto alpha = [&](int x, int y) { return picture.GetBits()[y * picture.GetPitch() + 4 * x + 3]; };
    auto all = [&](POINT p, auto test) {
      for (int y = p.y - 3; y <= p.y + 3; ++y) {
        for (int x = p.x - 3; x <= p.x + 3; ++x) {
          if (x < 0 || y < 0 || x >= width || y >= height || !test(alpha(x, y))) return false;
        }
      }
      return true;
    };
    const POINT middle{width / 2, height / 2};
    const struct {
      POINT start, step;
      int length;
    } lines[] = {
        {{0, middle.y}, {1, 0}, width},  // from the left
        {{width - 1, middle.y}, {-1, 0}, width},
        {{middle.x, 0}, {0, 1}, height},  // from the top
        {{middle.x, height - 1}, {0, -1}, height},
    };
    for (const auto& line : lines) {
      std::optional<POINT> clear;
      for (int i = 0; i < line.length; ++i) {
        const POINT p{line.start.x + i * line.step.x, line.start.y + i * line.step.y};
        if (all(p, [](int a) { return a == 0; })) clear = p;
        if (all(p, [](int a) { return a == 255; })) {
          if (clear) points.outside.push_back(*clear);
          points.inside.push_back(p);
          break;
        }
      }
    }
  }
  Gdiplus::GdiplusShutdown(token);
  return points;
}

// One run of the launcher built beside this test.
class Launcher : public testing_e2e::LauncherProcess {
 public:
  explicit Launcher(const fs::path& folder, const std::wstring& arguments = L"")
      : LauncherProcess(kLauncher, folder, arguments) {}
};

// A left click at a point of the screen, as the player's mouse gives it.
void ClickAt(POINT p) {
  ::SetCursorPos(p.x, p.y);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, clicks, sizeof(INPUT));
}

// Where a click that did not end the launcher left its window's thread.
std::string WindowThreadState(HWND dialog, HWND button) {
  if (!::IsWindow(dialog)) return "the window is gone";
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &info)) return "no state of its thread";
  DWORD_PTR buttonState = 0;
  const bool answered = ::SendMessageTimeoutW(button, BM_GETSTATE, 0, 0, SMTO_NORMAL, 2000, &buttonState) != 0;
  std::ostringstream state;
  state << std::hex << "thread flags 0x" << info.flags << ", capture " << info.hwndCapture << ", active "
        << info.hwndActive << ", focus " << info.hwndFocus << ", close button ";
  if (answered) {
    state << "state 0x" << buttonState;
  } else {
    state << "not answering";
  }
  return state.str();
}

// At 100, 125, 150 and 200 % on a 2800 x 1600 screen, which holds the window at each: the window
// is 1280 x 725 times DPI / 96, centred; at 300 %, too large for it, as large as fits (2800 /
// 1280). Its shape is the scaled picture's; the buttons, the bar, the status line and the page are
// at their scaled places; and a click at the close button's scaled place ends the run (the client
// is in place, so nothing installs).
TEST(LauncherDpiWin32, WindowShapeControlsAndPageScaleWithTheScreen) {
  RECT work{};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  ASSERT_EQ(work.right - work.left, 2800) << "the test needs a work area of 2800 x 1600";
  ASSERT_EQ(work.bottom - work.top, 1600) << "the test needs a work area of 2800 x 1600";
  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
  const ShapePoints shape = PointsBesideTheEdges();
  ASSERT_EQ(shape.inside.size(), 4u);
  ASSERT_EQ(shape.outside.size(), 4u);

  testing_sandbox::LauncherSandbox sandbox;
  testing_http::LoopbackServer server;
  server.server().Get("/cfg.json", [&server](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        R"({"path":"./game","gamePath":")" + server.Url("/package.7z") + R"(","packageName":"package.7z"})",
        "application/json");
  });
  server.server().Post("/log", [](const httplib::Request&, httplib::Response&) {});
  server.server().Get("/login", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<html><body>login</body></html>", "text/html");
  });
  sandbox.Set("CVL_STRING_148", server.Url("/login"));
  sandbox.Set("CVL_STRING_154", server.Url("/log"));
  sandbox.Set("CVL_STRING_155", server.Url("/cfg.json"));
  fs::create_directories(sandbox.work() / "game");
  std::ofstream(sandbox.work() / "game" / "cvlclient.exe") << "client";

  // Where the launcher puts the window's parts at each DPI. The status line's place at 96 DPI
  // comes from the dialog font, which differs between systems: at the others it is that place
  // times the window's scale.
  struct Places {
    ui::Rect window, minimize, close, progress, page;
  };
  const struct {
    int dpi;
    Places at;
  } cases[] = {
      {96, {{0, 0, 1280, 725}, ui::kMinButtonRect, ui::kCloseButtonRect, ui::kProgressRect, {497, 132, 645, 438}}},
      {120, {{0, 0, 1600, 906}, {1320, 120, 34, 34}, {1381, 115, 49, 49}, {654, 760, 695, 10}, {621, 165, 806, 548}}},
      {144, {{0, 0, 1920, 1088}, {1584, 144, 41, 41}, {1658, 138, 59, 59}, {785, 912, 834, 12}, {746, 198, 968, 657}}},
      {192,
       {{0, 0, 2560, 1450}, {2112, 192, 54, 54}, {2210, 184, 78, 78}, {1046, 1216, 1112, 16}, {994, 264, 1290, 876}}},
      {288,  // 3 would be 3840 x 2175: 2800 / 1280 = 2.1875 instead
       {{0, 0, 2800, 1586}, {2310, 210, 59, 59}, {2417, 201, 85, 85}, {1144, 1330, 1216, 18}, {1087, 289, 1411, 958}}},
  };
  std::optional<ui::Rect> statusAt96;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
    std::optional<Launcher> launcher;
    HWND dialog = nullptr;
    {
      testing_win32::KeptRegistryKey desktop(platform::RegistryRoot::kCurrentUser, kDesktopKey);
      ASSERT_TRUE(platform::RegistryKey::Create(platform::RegistryRoot::kCurrentUser, kDesktopKey)
                      ->SetDword("LogPixels", static_cast<std::uint32_t>(c.dpi)));
      launcher.emplace(sandbox.work());
      dialog = launcher->WaitForWindow();
    }
    ASSERT_NE(dialog, nullptr);
    // The DPI the launcher itself was given, from its log.
    const std::string seen = "screen " + std::to_string(c.dpi) + " dpi, window " + std::to_string(c.at.window.width) +
                             "x" + std::to_string(c.at.window.height);
    std::string logs;
    EXPECT_TRUE(WaitUntil([&] {
      logs.clear();
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(sandbox.work() / "cvl" / "logs", error)) {
        logs += ReadAll(entry.path());
      }
      return logs.find(seen) != std::string::npos;
    })) << "no \""
        << seen << "\" in\n"
        << logs;

    RECT window{};
    ::GetWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, c.at.window.width);
    EXPECT_EQ(window.bottom - window.top, c.at.window.height);
    EXPECT_EQ(window.left, (screenWidth - c.at.window.width) / 2);
    EXPECT_EQ(window.top, (screenHeight - c.at.window.height) / 2);

    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(dialog, region), ERROR);
    auto scaled = [&](POINT p) {
      return POINT{(2 * p.x + 1) * c.at.window.width / (2 * ui::kDialogWidth),
                   (2 * p.y + 1) * c.at.window.height / (2 * ui::kDialogHeight)};
    };
    for (POINT p : shape.inside) {
      const POINT s = scaled(p);
      EXPECT_TRUE(::PtInRegion(region, s.x, s.y)) << p.x << "," << p.y << " at " << s.x << "," << s.y;
    }
    for (POINT p : shape.outside) {
      const POINT s = scaled(p);
      EXPECT_FALSE(::PtInRegion(region, s.x, s.y)) << p.x << "," << p.y << " at " << s.x << "," << s.y;
    }
    ::DeleteObject(region);

    EXPECT_EQ(ClientPlace(dialog, ui::IDC_BTN_MIN), c.at.minimize);
    EXPECT_EQ(ClientPlace(dialog, ui::IDC_BTN_CLOSE), c.at.close);
    EXPECT_EQ(ClientPlace(dialog, ui::IDC_PROGRESS), c.at.progress);
    const ui::Rect status = ClientPlace(dialog, ui::IDC_STATIC_STATUS);
    if (c.dpi == 96) {
      statusAt96 = status;
    } else {
      ASSERT_TRUE(statusAt96);
      EXPECT_EQ(status, ui::Scaled(*statusAt96, ui::Scale{c.at.window.width, ui::kDialogWidth}))
          << "at 96 DPI " << statusAt96->x << "," << statusAt96->y << " " << statusAt96->width << "x"
          << statusAt96->height << "; now " << status.x << "," << status.y << " " << status.width << "x"
          << status.height;
    }
    wchar_t pageClass[64] = {};
    ::GetClassNameW(::GetDlgItem(dialog, ui::IDC_WEB_FRAME), pageClass, 64);
    EXPECT_STREQ(pageClass, L"CvlHtmlView");
    EXPECT_EQ(ClientPlace(dialog, ui::IDC_WEB_FRAME), c.at.page);

    // The middle of the close button's scaled place, on the screen.
    const POINT button{window.left + c.at.close.x + c.at.close.width / 2,
                       window.top + c.at.close.y + c.at.close.height / 2};
    EXPECT_EQ(::WindowFromPoint(button), ::GetDlgItem(dialog, ui::IDC_BTN_CLOSE));
    ClickAt(button);
    EXPECT_EQ(launcher->ExitCode(), 0u) << WindowThreadState(dialog, ::GetDlgItem(dialog, ui::IDC_BTN_CLOSE));
  }
}

}  // namespace
