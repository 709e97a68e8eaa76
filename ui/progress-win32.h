#pragma once
// The flat two-colour progress bar over the system's progress bar, which keeps the range and the
// position (PBM_SETRANGE, PBM_SETRANGE32, PBM_SETPOS answer as ever); only the painting is ours.
#include <string>

#include "ui/dialog-layout.h"

typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HFONT__* HFONT;

namespace ui {

class CProgress {
 public:
  CProgress() = default;
  ~CProgress();
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

  // Takes over the dialog's progress bar and paints it from now on.
  void SubclassWindow(HWND bar);
  HWND Handle() const { return m_hWnd; }

  // The WM_PAINT handler. Other threads ask for it through RedrawNow.
  void OnPaint();
  // Paints at once with the current range and position; from any thread (the call waits for
  // the bar's thread).
  static void RedrawNow(HWND bar);

  // The filled part's width in pixels for the bar's current client size, range and position.
  int FilledWidth() const;

  // The line of figures beside the bar (ui/progress-figures.h): a transparent static control of
  // the bar's dialog at `place` in `font`, which the dialog colours as its status line.
  void CreateFigures(Rect place, HFONT font);
  HWND Figures() const { return m_figures; }
  // Its text, empty when there are none; from any thread (the calls wait for the dialog's).
  static void SetFigures(HWND figures, const std::wstring& text);

 private:
  friend struct ProgressSubclassPolicy;
  void Paint(HDC dc) const;

  HWND m_hWnd = nullptr;
  HWND m_figures = nullptr;
};

}  // namespace ui
