#pragma once
// The flat two-colour progress bar. Range and position behave as the system progress bar's: the
// position is kept inside the range. OnPaint redraws from the current values and keeps no state,
// so it may be asked for at any time.
#include <string>
#include <utility>

typedef struct _GtkFixed GtkFixed;
typedef struct _GtkLabel GtkLabel;
typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace ui {

class CProgress {
 public:
  CProgress() = default;
  ~CProgress();
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

  // Takes over the dialog's bar widget (a GtkDrawingArea) and draws it from now on.
  void Attach(GtkWidget* widget);
  GtkWidget* Widget() const { return m_widget; }

  void SetRange(int lower, int upper);  // 16-bit limits, as the system's PBM_SETRANGE
  void SetRange32(int lower, int upper);
  void SetPos(int position);
  std::pair<int, int> GetRange() const { return {m_lower, m_upper}; }
  int GetPos() const { return m_position; }

  // Asks for a redraw with the current range and position (GUI thread).
  void OnPaint();

  // The filled part's width in pixels for the bar's current size.
  int FilledWidth() const;

  // The line of figures beside the bar (ui/progress-figures.h), made in the dialog's `client`;
  // its text in UTF-8, empty when there are none (GUI thread).
  void CreateFigures(GtkFixed* client);
  void SetFigures(const std::string& text);
  std::string Figures() const;
  GtkWidget* FiguresWidget() const;

 private:
  friend struct ProgressSignals;
  void Paint(cairo_t* cr, int width, int height) const;

  GtkWidget* m_widget = nullptr;
  GtkLabel* m_figures = nullptr;
  int m_lower = 0;
  int m_upper = 100;
  int m_position = 0;
};

}  // namespace ui
