/*
 * Draws the flat progress bar on a GTK drawing area with cairo and keeps the range and position in
 * the object itself. Attach routes the widget's "draw" signal to Paint through ProgressSignals,
 * and its "destroy" signal clears m_widget. SetRange, SetRange32 and SetPos clamp the position and
 * only queue a redraw, so the bar repaints on GTK's next frame. The destructor disconnects the
 * handlers connected with this object or its label pointer as data, so no signal reaches a freed
 * CProgress.
 */
#include "ui/progress-gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>

#include "ui/progress-figures.h"
#include "ui/progress-fill.h"

namespace ui {
namespace {

// The bar has a one-pixel border of the window-frame colour; the client area lies inside it.
constexpr int kBorder = 1;

// As the status line: straight on the picture, in a face that has the Chinese glyphs.
constexpr char kFiguresCss[] =
    "label#cvl-figures { color: rgb(141, 102, 127); background: transparent;"
    " font-family: \"Noto Sans CJK SC\", sans-serif; font-size: 8pt; }";

// Cairo takes channels as 0..1 doubles: 160 becomes 160 / 255 ≈ 0.627.
void SetColour(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }

}  // namespace

struct ProgressSignals {
  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    static_cast<CProgress*>(data)->Paint(cr, gtk_widget_get_allocated_width(widget),
                                         gtk_widget_get_allocated_height(widget));
    return TRUE;
  }
  // Once GTK destroys the widget, OnPaint and FilledWidth treat the bar as gone instead of
  // touching freed memory.
  static void Destroyed(GtkWidget*, gpointer data) { static_cast<CProgress*>(data)->m_widget = nullptr; }
};

CProgress::~CProgress() {
  if (m_widget != nullptr) g_signal_handlers_disconnect_by_data(m_widget, this);
  if (m_figures != nullptr) g_signal_handlers_disconnect_by_data(m_figures, &m_figures);
}

void CProgress::Attach(GtkWidget* widget) {
  m_widget = widget;
  g_signal_connect(widget, "draw", G_CALLBACK(ProgressSignals::Draw), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(ProgressSignals::Destroyed), this);
}

void CProgress::SetRange(int lower, int upper) {
  // Each limit is cut to an unsigned 16-bit value first: 70000 becomes 4464, and -1 becomes 65535.
  SetRange32(static_cast<std::uint16_t>(lower), static_cast<std::uint16_t>(upper));
}

void CProgress::SetRange32(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
  SetPos(m_position);
}

void CProgress::SetPos(int position) {
  // The limits may come in either order: with range (100, 0), position 150 is clamped to 100.
  int low = std::min(m_lower, m_upper), high = std::max(m_lower, m_upper);
  m_position = std::clamp(position, low, high);
  OnPaint();
}

void CProgress::OnPaint() {
  if (m_widget != nullptr) gtk_widget_queue_draw(m_widget);
}

int CProgress::FilledWidth() const {
  int width = m_widget != nullptr ? gtk_widget_get_allocated_width(m_widget) : 0;
  return ProgressFillWidth(std::max(0, width - 2 * kBorder), m_lower, m_upper, m_position);
}

void CProgress::Paint(cairo_t* cr, int width, int height) const {
  SetColour(cr, 0, 0, 0);
  // The whole allocation turns black first; the clipped client fill then leaves only the one-pixel
  // frame black.
  cairo_paint(cr);
  const int clientWidth = std::max(0, width - 2 * kBorder);
  const int clientHeight = std::max(0, height - 2 * kBorder);
  cairo_translate(cr, kBorder, kBorder);
  cairo_rectangle(cr, 0, 0, clientWidth, clientHeight);
  cairo_clip(cr);
  SetColour(cr, 160, 150, 201);
  cairo_paint(cr);
  SetColour(cr, 138, 206, 249);
  cairo_rectangle(cr, 0, 0, ProgressFillWidth(clientWidth, m_lower, m_upper, m_position), clientHeight);
  cairo_fill(cr);
}

void CProgress::CreateFigures(GtkFixed* client) {
  GtkWidget* label = gtk_label_new("");
  gtk_widget_set_name(label, "cvl-figures");
  gtk_label_set_xalign(GTK_LABEL(label), 1);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kFiguresCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_set_size_request(label, kProgressFiguresRect.width, kProgressFiguresRect.height);
  gtk_fixed_put(client, label, kProgressFiguresRect.x, kProgressFiguresRect.y);
  m_figures = GTK_LABEL(label);
  // gtk_widget_destroyed nulls m_figures when the label goes, so SetFigures then does nothing and
  // Figures gives "".
  g_signal_connect(label, "destroy", G_CALLBACK(gtk_widget_destroyed), &m_figures);
}

void CProgress::SetFigures(const std::string& text) {
  if (m_figures != nullptr) gtk_label_set_text(m_figures, text.c_str());
}

std::string CProgress::Figures() const { return m_figures != nullptr ? gtk_label_get_text(m_figures) : ""; }

GtkWidget* CProgress::FiguresWidget() const { return GTK_WIDGET(m_figures); }

}  // namespace ui
