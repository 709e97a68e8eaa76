// The line of figures beside the progress bar on the real window: where it sits, that the
// monitor's text reaches it from the monitor's own thread, and that it is drawn on the picture in
// the status line's colour there, and gone once taken away.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "gui-environment.h"
#include "support/temp-dir.h"
#include "ui/main-dlg-gtk.h"
#include "ui/progress-figures.h"
#include "x-server.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ui {
namespace {

using namespace std::chrono_literals;
using uitest::PumpFor;
using uitest::PumpUntil;

// Pixels of the window's rectangle `r` near the text colour (141, 102, 127): the picture there
// is a pale lilac, far from it; anti-aliased edges of the glyphs are not counted.
int TextPixels(unsigned long window, Rect r) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return -1;
  XImage* image = XGetImage(d, window, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                            AllPlanes, ZPixmap);
  int count = 0;
  for (int y = 0; image != nullptr && y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const int red = static_cast<int>(p >> 16 & 0xFF), green = static_cast<int>(p >> 8 & 0xFF),
                blue = static_cast<int>(p & 0xFF);
      if (std::abs(red - 141) + std::abs(green - 102) + std::abs(blue - 127) < 60) ++count;
    }
  }
  if (image != nullptr) XDestroyImage(image);
  XCloseDisplay(d);
  return count;
}

class ProgressFigures : public ::testing::Test {
 protected:
  void SetUp() override { install::g_bInstallFinished = false; }
  void TearDown() override { install::g_bInstallFinished = false; }

  // The dialog with the game missing; the install's controls kept instead of started.
  void Open() {
    MainDlg::Services services;
    services.gameDir = game_.path().string();
    services.startInstall = [this](install::InstallControls controls) { controls_ = std::move(controls); };
    dialog_ = std::make_unique<MainDlg>(std::move(services));
    dialog_->Create();
    ASSERT_TRUE(PumpUntil([&] { return uitest::WindowGeometry(Window()).viewable; }));
    ASSERT_TRUE(controls_.has_value());
  }

  unsigned long Window() { return static_cast<unsigned long>(dialog_->WindowHandle()); }

  // As the monitor does: from a thread of its own, the call waiting for the GUI thread.
  void SetFromMonitor(const std::wstring& text) {
    std::atomic<bool> done{false};
    std::thread monitor([&] {
      controls_->setRateText(text);
      done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    monitor.join();
  }

  testing_support::TempDir game_;
  std::optional<install::InstallControls> controls_;
  std::unique_ptr<MainDlg> dialog_;
};

TEST_F(ProgressFigures, UnderTheBarsRightEndInTheStatusColourUntilTakenAway) {
  ASSERT_NO_FATAL_FAILURE(Open());
  GtkAllocation place;
  gtk_widget_get_allocation(dialog_->m_progress.FiguresWidget(), &place);
  EXPECT_EQ((Rect{place.x, place.y, place.width, place.height}), kProgressFiguresRect);
  EXPECT_EQ(place.x + place.width, kProgressRect.x + kProgressRect.width) << "right-aligned with the bar";
  EXPECT_GT(place.y, kProgressRect.y + kProgressRect.height) << "under the bar, not over it";
  EXPECT_EQ(dialog_->m_progress.Figures(), "");
  PumpFor(100ms);
  EXPECT_EQ(TextPixels(Window(), kProgressFiguresRect), 0) << "nothing before the download's figures";

  SetFromMonitor(L"12.3 MB/s  剩余 4 分 05 秒");
  EXPECT_EQ(dialog_->m_progress.Figures(), "12.3 MB/s  剩余 4 分 05 秒");
  EXPECT_EQ(dialog_->StatusText(), "下载中") << "the status line keeps its word";
  EXPECT_TRUE(PumpUntil([&] { return TextPixels(Window(), kProgressFiguresRect) > 40; }));
  // Drawn right-aligned: the left half of the line holds less than the right half.
  const Rect left{kProgressFiguresRect.x, kProgressFiguresRect.y, kProgressFiguresRect.width / 2,
                  kProgressFiguresRect.height};
  const Rect right{left.x + left.width, left.y, left.width, left.height};
  EXPECT_LT(TextPixels(Window(), left), TextPixels(Window(), right));
  // The longest figures fit their line in its font: nothing of them is cut off.
  for (const char* longest :
       {"999 KB/s  剩余 99 小时 59 分", "99.9 MB/s  剩余 59 分 59 秒", "999 B/s  剩余 99+ 小时"}) {
    PangoLayout* layout = gtk_widget_create_pango_layout(dialog_->m_progress.FiguresWidget(), longest);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    EXPECT_LE(width, kProgressFiguresRect.width) << longest;
    EXPECT_LE(height, kProgressFiguresRect.height) << longest;
  }

  SetFromMonitor(L"");
  EXPECT_TRUE(PumpUntil([&] { return TextPixels(Window(), kProgressFiguresRect) == 0; }));
  dialog_.reset();
  PumpFor(50ms);
}

// The monitor may outlive the dialog (Esc during the download): its figures then reach nothing.
TEST_F(ProgressFigures, FiguresAfterTheDialogIsGoneReachNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  dialog_->EndDialog(IDCANCEL);
  PumpFor(50ms);
  std::thread monitor([&] { controls_->setRateText(L"1.0 MB/s"); });
  monitor.join();
  dialog_.reset();
}

}  // namespace
}  // namespace ui
