#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/close-notice.h"
#include "ui/dialog-layout.h"
#include "ui/dialog-scale.h"
#include "ui/premultiply.h"
#include "ui/progress-fill.h"
#include "ui/window-shape.h"

namespace ui {
namespace {

TEST(DialogLayout, StatusLineAndTemplateKeepTheirDialogUnitPlaces) {
  EXPECT_EQ(DialogUnitsToPixels(kStatusLineDu), (Rect{455, 606, 60, 18}));
  EXPECT_EQ(DialogUnitsToPixels(kWebFrameDu), (Rect{494, 133, 645, 439}));
  EXPECT_EQ(DialogUnitsToPixels(kDialogTemplateDu), (Rect{0, 0, 1287, 725}));
  // Another font's base units, as Wine's stand-in for Tahoma has them: 303 * 7 / 4 = 530.25.
  EXPECT_EQ(DialogUnitsToPixels(kStatusLineDu, 7, 13), (Rect{530, 606, 70, 18}));
  EXPECT_EQ(DialogUnitsToPixels(kStatusLineDu, 7, 14), (Rect{530, 653, 70, 19}));  // 652.75, 19.25
}

TEST(DialogLayout, CentresOnThePrimaryMonitorOnlyWhereItIsLarger) {
  struct Case {
    Rect monitor;
    Point current, expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {0, 0}, {320, 177}},
      {{0, 0, 1280, 720}, {0, 0}, {0, 0}},  // neither larger: both edges stay
      {{0, 0, 1280, 720}, {12, 34}, {12, 34}},
      {{0, 0, 1920, 725}, {5, 9}, {320, 9}},  // exactly as tall: the top stays
      {{0, 0, 1281, 726}, {5, 9}, {0, 0}},    // one pixel larger: (1) / 2 truncates to 0
      {{0, 0, 1000, 2000}, {-3, 0}, {-3, 637}},
      // A primary monitor right of or below another one: centred on it, not on the first.
      {{1920, 0, 1920, 1080}, {0, 0}, {2240, 177}},
      {{1280, 360, 2560, 1440}, {0, 0}, {1920, 717}},
      {{-1920, 0, 1920, 1200}, {7, 8}, {-1600, 237}},
      {{1920, 100, 1280, 720}, {7, 8}, {7, 8}},  // no larger: the edges stay, wherever it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CenteredOrigin(c.monitor, c.current), c.expected)
        << c.monitor.x << "," << c.monitor.y << " " << c.monitor.width << "x" << c.monitor.height;
  }
}

// The scale at the system's DPI where the dialog fits the work area, else the largest at which it
// fits, never below 1; the window's size at it.
TEST(DialogScale, FollowsTheDpiUntilTheWorkAreaIsTooSmall) {
  struct Case {
    int dpi;
    Rect workArea;
    int width, height;
  };
  const Case cases[] = {
      {96, {0, 0, 1920, 1040}, 1280, 725},     // 100 %
      {120, {0, 0, 1920, 1040}, 1600, 906},    // 906.25
      {144, {0, 0, 2560, 1400}, 1920, 1088},   // 1087.5 rounds up
      {168, {0, 0, 2560, 1400}, 2240, 1269},   // 175 %
      {192, {0, 0, 2560, 1450}, 2560, 1450},   // exactly as large: it fits
      {240, {0, 0, 3840, 2100}, 3200, 1813},   // 250 %
      {192, {0, 0, 2560, 1410}, 2489, 1410},   // too short: 1410 / 725, as tall as the work area
      {144, {0, 0, 1920, 1040}, 1836, 1040},   // 1.5 is too tall under a taskbar
      {192, {0, 40, 1920, 1040}, 1836, 1040},  // the same from a work area below a top taskbar
      {192, {0, 0, 1600, 1200}, 1600, 906},    // too narrow: 1600 / 1280
      {120, {0, 0, 1366, 728}, 1285, 728},     // barely above 1
      {120, {0, 0, 1280, 720}, 1280, 725},     // smaller than the picture: 1, as at 96 DPI
      {72, {0, 0, 1920, 1040}, 1280, 725},     // below 96 DPI: as at 96
      {192, {0, 0, 0, 0}, 1280, 725},          // no work area known
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledDialog(DialogScale(c.dpi, c.workArea)), (Rect{0, 0, c.width, c.height}))
        << c.dpi << " dpi, work area " << c.workArea.width << "x" << c.workArea.height;
  }
}

// Every place in the dialog follows the window: each number scaled on its own, half away from zero.
TEST(DialogScale, ControlsAndThePageScaleWithTheWindow) {
  struct Case {
    int dpi;
    Rect close, progress, status, page;
  };
  const Case cases[] = {
      {96, kCloseButtonRect, kProgressRect, {455, 606, 60, 18}, {497, 132, 645, 438}},
      {120, {1381, 115, 49, 49}, {654, 760, 695, 10}, {569, 758, 75, 23}, {621, 165, 806, 548}},
      {144, {1658, 138, 59, 59}, {785, 912, 834, 12}, {683, 909, 90, 27}, {746, 198, 968, 657}},
      {192, {2210, 184, 78, 78}, {1046, 1216, 1112, 16}, {910, 1212, 120, 36}, {994, 264, 1290, 876}},
  };
  const web::ViewPlace& page = web::kViewPlace;
  for (const Case& c : cases) {
    const Scale scale = DialogScale(c.dpi, Rect{0, 0, 4000, 3000});
    EXPECT_EQ(Scaled(kCloseButtonRect, scale), c.close) << c.dpi;
    EXPECT_EQ(Scaled(kProgressRect, scale), c.progress) << c.dpi;
    EXPECT_EQ(Scaled(DialogUnitsToPixels(kStatusLineDu), scale), c.status) << c.dpi;
    EXPECT_EQ(Scaled(Rect{page.x, page.y, page.width, page.height}, scale), c.page) << c.dpi;
  }
  EXPECT_EQ(Scaled(kMinButtonRect, Scale{5, 4}), (Rect{1320, 120, 34, 34})) << "a square stays a square";
}

// Centred on the screen, then inside the work area where the window fits it.
TEST(DialogScale, CentredOnTheScreenAndKeptInTheWorkArea) {
  struct Case {
    Rect screen, workArea;
    Point current;
    int width, height;
    Point expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {0, 0}, 1280, 725, {320, 177}},  // as at 100 % before
      {{0, 0, 2800, 1600}, {0, 0, 2800, 1600}, {0, 0}, 2560, 1450, {120, 75}},
      {{0, 0, 1920, 1080}, {60, 0, 1860, 1080}, {0, 0}, 1600, 906, {160, 87}},  // clear of a left taskbar
      // As tall as the work area: centred on the screen it would cross the taskbar.
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {0, 0}, 1836, 1040, {42, 0}},
      {{0, 0, 1920, 1080}, {0, 40, 1920, 1040}, {0, 0}, 1836, 1040, {42, 40}},
      // As large as the screen: the edges that would stay go into the work area.
      {{0, 0, 2560, 1450}, {0, 0, 2560, 1450}, {5, 9}, 2560, 1450, {0, 0}},
      // Taller than the work area: that edge stays; the other fits and is kept inside.
      {{0, 0, 1280, 720}, {0, 0, 1280, 690}, {3, 7}, 1280, 725, {0, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlacedOrigin(c.screen, c.workArea, c.current, c.width, c.height), c.expected)
        << c.width << "x" << c.height << " on " << c.screen.width << "x" << c.screen.height;
  }
}

TEST(ProgressFill, FollowsTheDoublePrecisionRule) {
  struct Case {
    int width, lower, upper, position, filled;
  };
  const Case cases[] = {
      {556, 0, 100, 50, 278},       {556, 0, 100, 75, 416},  // 5.56 * 75 is just under 417
      {556, 0, 100, 100, 556},      {556, 0, 100, 0, 0},
      {556, 1000, 5000, 3000, 417},                        // the position itself, not position - lower
      {556, 1000, 5000, 5000, 556},                        // computed wider than the bar: clipped
      {556, 1000, 5000, 500, 69},   {556, 7, 7, 7, 0},     // empty range: the track only
      {556, 0, 100, -20, 0},        {556, 100, 0, 50, 0},  // reversed range gives a negative width: nothing
      {0, 0, 100, 50, 0},           {554, 500, 2000, 500, 184},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressFillWidth(c.width, c.lower, c.upper, c.position), c.filled)
        << c.width << " " << c.lower << ".." << c.upper << " @" << c.position;
  }
}

// Rows of cairo ARGB32 pixels built from alpha values; colour bytes carry noise that must not matter.
struct AlphaPicture {
  int width, height, stride;
  std::vector<std::uint8_t> bytes;
  AlphaPicture(std::vector<std::vector<int>> rows, int padding = 0)
      : width(static_cast<int>(rows[0].size())), height(static_cast<int>(rows.size())), stride(width * 4 + padding) {
    bytes.assign(static_cast<size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t pixel = (static_cast<std::uint32_t>(rows[y][x]) << 24) | 0x00FFFFFFu;
        std::memcpy(&bytes[static_cast<size_t>(y) * stride + x * 4], &pixel, 4);
      }
    }
  }
};

TEST(WindowShape, OneRectanglePerRunAtAlpha120AndAbove) {
  AlphaPicture picture(
      {
          {0, 119, 120, 255, 119, 200},    // run 2..3, run 5..5 (touching the right edge)
          {119, 119, 119, 119, 119, 119},  // nothing
          {255, 255, 255, 255, 255, 255},  // whole row
          {120, 0, 120, 0, 120, 0},
      },
      /*padding=*/8);
  std::vector<Rect> rects = ShapeRectangles(picture.bytes.data(), picture.width, picture.height, picture.stride);
  std::vector<Rect> expected = {
      {2, 0, 2, 1}, {5, 0, 1, 1}, {0, 2, 6, 1}, {0, 3, 1, 1}, {2, 3, 1, 1}, {4, 3, 1, 1},
  };
  EXPECT_EQ(rects, expected);
}

TEST(WindowShape, NoPictureGivesAnEmptyShape) {
  EXPECT_TRUE(ShapeRectangles(nullptr, 0, 0, 0).empty());
  AlphaPicture clear({{0, 10, 119}});
  EXPECT_TRUE(ShapeRectangles(clear.bytes.data(), clear.width, clear.height, clear.stride).empty());
}

TEST(CloseNotice, RecordBytes) {
  std::array<std::uint8_t, kCloseNoticeSize> record = CloseNoticeRecord();
  std::array<std::uint8_t, 528> expected{};
  expected[0] = 1;    // the integer 1
  expected[4] = '1';  // UTF-16LE "1", zero-filled to 260 units
  expected[524] = 1;  // the integer 1 after the text
  EXPECT_EQ(record, expected);
  EXPECT_EQ(kCloseNoticeDataTag, 1);
}

TEST(Premultiply, IntegerRuleTruncatesAndKeepsAlpha) {
  EXPECT_EQ(PremultiplyPixel(0x00A1B2C3u), 0x00000000u);  // fully transparent turns black
  EXPECT_EQ(PremultiplyPixel(0xFFA1B2C3u), 0xFFA1B2C3u);  // opaque keeps its colour
  // 200 * 128 / 255 = 100.39, 255 * 128 / 255 = 128, 1 * 128 / 255 = 0.5
  EXPECT_EQ(PremultiplyPixel(0x80C8FF01u), 0x80648000u);
  EXPECT_EQ(PremultiplyChannel(254, 1), 0);
  EXPECT_EQ(PremultiplyChannel(255, 1), 1);
}

}  // namespace
}  // namespace ui
