#pragma once
// The line of figures beside the progress bar (the download's rate and time left, e.g.
// "12.3 MB/s  剩余 4 分 05 秒"): the bar is too thin for text and the status line too narrow, so it
// sits under the bar's right end, right-aligned with it, in the status line's colour and font.
#include "ui/dialog-layout.h"

namespace ui {

inline constexpr int IDC_PROGRESS_FIGURES = 1010;

// In the dialog's pixels at its own size; wide enough for the longest figures at any scale.
inline constexpr int kProgressFiguresGap = 4;
inline constexpr Rect kProgressFiguresRect{kProgressRect.x + kProgressRect.width - 300,
                                           kProgressRect.y + kProgressRect.height + kProgressFiguresGap, 300, 18};

}  // namespace ui
