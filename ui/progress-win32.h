#pragma once
// The flat two-colour progress bar over the system's progress bar, which keeps the range and the
// position (PBM_SETRANGE, PBM_SETRANGE32, PBM_SETPOS answer as ever); only the painting is ours.
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;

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

 private:
  friend struct ProgressSubclassPolicy;
  void Paint(HDC dc) const;

  HWND m_hWnd = nullptr;
};

}  // namespace ui
