// The Chinese texts of the status line, of the download's figures and of the boxes are drawn as
// glyphs in the fonts that the launcher's dialog and the system's box give them: each character
// is in the font, leaves ink, and looks unlike every other one; the empty squares of a font
// without them all look alike.
// The fonts are taken from the real windows, as the player's system hands them out.
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "install/install-texts.h"
#include "install/install-worker.h"
#include "platform/encoding.h"
#include "support/gdiplus-session-win32.h"
#include "support/temp-dir.h"
#include "support/wait.h"
#include "ui/dialog-layout.h"
#include "ui/main-dlg-win32.h"
#include "ui/progress-figures.h"

namespace {

using testing_support::WaitUntil;

const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new testing_win32::GdiplusSession);

std::wstring Wide(const char* utf8) { return platform::Utf8ToWide(utf8); }

std::string Utf8(const std::wstring& text) { return platform::WideToUtf8(text); }

std::string CodePoint(wchar_t c) {
  char name[8];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// One character drawn black on white with `font` into a cell of twice the font's height.
class GlyphCanvas {
 public:
  explicit GlyphCanvas(HFONT font) : dc_(::CreateCompatibleDC(nullptr)) {
    previousFont_ = ::SelectObject(dc_, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc_, &metrics);
    side_ = 2 * metrics.tmHeight;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, side_, -side_, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<const std::uint32_t*>(bits);
    previousBitmap_ = ::SelectObject(dc_, bitmap_);
    ::SetTextColor(dc_, RGB(0, 0, 0));
    ::SetBkColor(dc_, RGB(255, 255, 255));
  }
  ~GlyphCanvas() {
    ::SelectObject(dc_, previousBitmap_);
    ::SelectObject(dc_, previousFont_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  GlyphCanvas(const GlyphCanvas&) = delete;
  GlyphCanvas& operator=(const GlyphCanvas&) = delete;

  HDC dc() const { return dc_; }

  std::vector<std::uint32_t> Draw(wchar_t c) {
    const RECT cell{0, 0, side_, side_};
    ::ExtTextOutW(dc_, side_ / 4, side_ / 4, ETO_OPAQUE, &cell, &c, 1, nullptr);
    ::GdiFlush();
    return std::vector<std::uint32_t>(bits_, bits_ + side_ * side_);
  }

 private:
  HDC dc_;
  HGDIOBJ previousFont_;
  HGDIOBJ previousBitmap_;
  HBITMAP bitmap_;
  const std::uint32_t* bits_ = nullptr;
  int side_ = 0;
};

// Every character of `texts` outside ASCII is in `font`, inks its cell, and is drawn unlike
// every other one.
::testing::AssertionResult DrawnAsGlyphs(HFONT font, const std::vector<std::wstring>& texts) {
  if (font == nullptr) return ::testing::AssertionFailure() << "no font";
  GlyphCanvas canvas(font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(canvas.dc(), LF_FACESIZE, face);
  std::map<std::vector<std::uint32_t>, wchar_t> drawn;
  for (const std::wstring& text : texts) {
    std::vector<WORD> glyphs(text.size());
    ::GetGlyphIndicesW(canvas.dc(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const wchar_t c = text[i];
      if (c < 0x80) continue;
      if (glyphs[i] == 0xFFFF) {
        return ::testing::AssertionFailure()
               << CodePoint(c) << " of \"" << Utf8(text) << "\" is not in the font " << Utf8(face);
      }
      const std::vector<std::uint32_t> pixels = canvas.Draw(c);
      bool inked = false;
      for (std::uint32_t p : pixels) inked = inked || (p & 0xFFFFFF) != 0xFFFFFF;
      if (!inked) return ::testing::AssertionFailure() << CodePoint(c) << " leaves no ink in " << Utf8(face);
      const auto [same, added] = drawn.emplace(pixels, c);
      if (!added && same->second != c) {
        return ::testing::AssertionFailure() << CodePoint(c) << " looks as " << CodePoint(same->second) << " does in "
                                             << Utf8(face) << ": both empty squares";
      }
    }
  }
  return ::testing::AssertionSuccess() << Utf8(face);
}

// The launcher's dialog run modally on a thread of its own, as its main thread runs it, with
// the game missing: the install would start, and the status line reads the download.
class DialogThread {
 public:
  DialogThread() {
    ui::DialogServices services;
    services.gameDir = testing_support::Utf8Path(game_.path());
    services.startInstall = [](install::InstallControls) {};
    finished_ = std::async(std::launch::async, [services] { return ui::MainDlg(services).DoModal(); });
    WaitUntil([&] {
      window_ = ::FindWindowW(nullptr, L"Corvela");
      return window_ != nullptr && ::IsWindowVisible(window_);
    });
  }
  ~DialogThread() {
    if (::IsWindow(window_)) ::PostMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    finished_.wait();
  }
  DialogThread(const DialogThread&) = delete;
  DialogThread& operator=(const DialogThread&) = delete;

  HWND window() const { return window_; }

 private:
  testing_support::TempDir game_;
  std::future<std::intptr_t> finished_;
  HWND window_ = nullptr;
};

class ChineseTexts : public ::testing::Test {
 protected:
  void SetUp() override { install::g_bInstallFinished = false; }
  void TearDown() override { install::g_bInstallFinished = false; }
};

// Each text the status line shows, in the font the dialog gives it, within the line's width.
TEST_F(ChineseTexts, StatusLineDrawsEveryStatusAsGlyphsWithinTheLine) {
  DialogThread dialog;
  ASSERT_NE(dialog.window(), nullptr);
  HWND status = ::GetDlgItem(dialog.window(), ui::IDC_STATIC_STATUS);
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(status, WM_GETFONT, 0, 0));
  const std::vector<std::wstring> texts = {Wide(install::kStatusDownloading), Wide(install::kStatusInstalling),
                                           Wide(install::kStatusFinished)};
  EXPECT_TRUE(DrawnAsGlyphs(font, texts));

  RECT line{};
  ::GetClientRect(status, &line);
  HDC dc = ::GetDC(status);
  const HGDIOBJ previous = ::SelectObject(dc, font);
  for (const std::wstring& text : texts) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    EXPECT_LE(size.cx, line.right) << Utf8(text);
    EXPECT_LE(size.cy, line.bottom) << Utf8(text);
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(status, dc);
}

// The download's figures beside the bar, in the font the dialog gives their line: every
// character of every unit of time left, and the longest figures within the line, right-aligned.
TEST_F(ChineseTexts, FiguresDrawTheTimeLeftAsGlyphsWithinTheirLine) {
  DialogThread dialog;
  ASSERT_NE(dialog.window(), nullptr);
  HWND figures = ::GetDlgItem(dialog.window(), ui::IDC_PROGRESS_FIGURES);
  ASSERT_NE(figures, nullptr);
  EXPECT_NE(::GetWindowLongW(figures, GWL_STYLE) & SS_RIGHT, 0);
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(figures, WM_GETFONT, 0, 0));
  const std::vector<std::wstring> longest = {Wide("999 KB/s  剩余 99 小时 59 分"), Wide("99.9 MB/s  剩余 59 分 59 秒"),
                                             Wide("999 B/s  剩余 99+ 小时")};
  EXPECT_TRUE(DrawnAsGlyphs(font, longest));

  RECT line{};
  ::GetClientRect(figures, &line);
  HDC dc = ::GetDC(figures);
  const HGDIOBJ previous = ::SelectObject(dc, font);
  for (const std::wstring& text : longest) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    EXPECT_LE(size.cx, line.right) << Utf8(text);
    EXPECT_LE(size.cy, line.bottom) << Utf8(text);
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(figures, dc);
}

// The box the close button opens during the install, in its own font: its text, its button and
// the other boxes' texts; its caption and the page box's in the system's caption font.
TEST_F(ChineseTexts, BoxesDrawTheirTextsAsGlyphs) {
  DialogThread dialog;
  ASSERT_NE(dialog.window(), nullptr);
  ::PostMessageW(::GetDlgItem(dialog.window(), ui::IDC_BTN_CLOSE), BM_CLICK, 0, 0);
  const std::wstring caption = Wide(install::kBoxCaption);
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = ::FindWindowW(L"#32770", caption.c_str())) != nullptr; }));

  HWND text = ::GetDlgItem(box, 0xFFFF);
  wchar_t shown[256] = {};
  ::GetWindowTextW(text, shown, 256);
  EXPECT_EQ(shown, Wide(install::kCloseGuardText));
  wchar_t button[64] = {};
  ::GetDlgItemTextW(box, IDOK, button, 64);
  EXPECT_TRUE(DrawnAsGlyphs(reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0)),
                            {shown, button, Wide(install::kInstallFailedText), Wide(install::kNotReadyText)}));

  NONCLIENTMETRICSW metrics{sizeof metrics};
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT captionFont = ::CreateFontIndirectW(&metrics.lfCaptionFont);
  EXPECT_TRUE(DrawnAsGlyphs(captionFont, {caption, Wide(install::kPageBoxCaption)}));
  ::DeleteObject(captionFont);

  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
}

}  // namespace
