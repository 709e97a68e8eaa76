#pragma once
// The dialog at the screen's scale where the program scales itself (Windows; GTK scales under
// GDK_SCALE on its own): one factor for the window, its pictures and every place in it, chosen
// from the system's DPI and the work area, and where the scaled window goes on the screen.
#include <algorithm>

#include "ui/dialog-layout.h"

namespace ui {

inline constexpr int kDefaultDpi = 96;  // 100 %

// The factor numerator / denominator, both positive.
struct Scale {
  int numerator = 1;
  int denominator = 1;
};

constexpr bool operator<(Scale a, Scale b) {
  return static_cast<long long>(a.numerator) * b.denominator < static_cast<long long>(b.numerator) * a.denominator;
}

// DPI / 96, or, where the dialog would not fit the work area at that, the largest factor at which
// it does (then it spans the work area in one direction). Never below 1: a screen too small for
// the picture's own size keeps the dialog at it, as at 96 DPI.
constexpr Scale DialogScale(int dpi, Rect workArea) {
  Scale scale{dpi, kDefaultDpi};
  scale = std::min(scale, Scale{std::max(workArea.width, 1), kDialogWidth});
  scale = std::min(scale, Scale{std::max(workArea.height, 1), kDialogHeight});
  return std::max(scale, Scale{1, 1});
}

// Rounded half away from zero.
constexpr int Scaled(int n, Scale scale) { return MulDiv(n, scale.numerator, scale.denominator); }

// Each of the four numbers on its own, as dialog units become pixels: a square stays a square.
constexpr Rect Scaled(Rect r, Scale scale) {
  return Rect{Scaled(r.x, scale), Scaled(r.y, scale), Scaled(r.width, scale), Scaled(r.height, scale)};
}

// The dialog's window at `scale`, at the origin.
constexpr Rect ScaledDialog(Scale scale) { return Scaled(Rect{0, 0, kDialogWidth, kDialogHeight}, scale); }

// Centred on the screen (CenteredOrigin), then moved the least way into the work area where the
// window fits it but the centred place would cross an edge of it (a taskbar, a scaled window as
// tall as the work area).
constexpr Point PlacedOrigin(Rect screen, Rect workArea, Point current, int width, int height) {
  Point p = CenteredOrigin(screen, current, width, height);
  if (width <= workArea.width) p.x = std::clamp(p.x, workArea.x, workArea.x + workArea.width - width);
  if (height <= workArea.height) p.y = std::clamp(p.y, workArea.y, workArea.y + workArea.height - height);
  return p;
}

}  // namespace ui
