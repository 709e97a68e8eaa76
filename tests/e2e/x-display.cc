/*
 * Queries an X server for the end-to-end tests. It finds viewable windows by title among the
 * root's children and their children, compares the stacking order of two windows' top-level
 * ancestors, reads a window's pixels, and opens and closes a plain covering window. Each XDisplay
 * owns one connection, opened in the constructor and closed in the destructor. The public queries
 * other than TopLevelAncestor return an empty or zero result when no connection was made. A
 * process-wide error handler that returns 0 replaces Xlib's default, which would end the process,
 * so a call on a vanished window just fails.
 */
#include "e2e/x-display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/wait.h"

namespace e2e {

namespace {

// Copies the children out and frees Xlib's array. It yields an empty vector when XQueryTree fails
// or the window has no children.
std::vector<Window> Children(Display* d, Window w) {
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) != 0 && kids != nullptr) {
    out.assign(kids, kids + n);
    XFree(kids);
  }
  return out;
}

// Prefers _NET_WM_NAME as UTF8_STRING, asking for up to 1024 32-bit units. If that property is
// missing or of another type, it falls back to WM_NAME through XFetchName, and returns an empty
// string when neither is set.
std::string Title(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    std::string title(reinterpret_cast<char*>(data), count);
    // The data is freed before the type check, so the fallback path does not leak it.
    XFree(data);
    if (type == utf8) return title;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    std::string title = name;
    XFree(name);
    return title;
  }
  return {};
}

bool Viewable(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable;
}

// Windows vanish while the tests look at them; their errors are not the tests' concern.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay() {
  // An X server resets when its last client leaves, and refuses connections for a moment while
  // it does: the case before this one may just have closed the last.
  auto deadline = std::chrono::steady_clock::now() + testing_support::kEventLimit;
  // Retries every 100 ms until kEventLimit passes. With DISPLAY unset it stops after the first
  // failure.
  while ((display_ = XOpenDisplay(nullptr)) == nullptr && std::getenv("DISPLAY") != nullptr &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (display_ != nullptr) XSetErrorHandler(IgnoreErrors);
}

XDisplay::~XDisplay() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::vector<unsigned long> XDisplay::ViewableWindows(const std::string& title) {
  std::vector<unsigned long> found;
  if (display_ == nullptr) return found;
  // XSync first, so the tree reflects every request this connection has already sent.
  XSync(display_, False);
  // Searches two levels deep. A titled top-level window is taken itself; otherwise its viewable
  // children are checked, such as a client inside a frame. Children of an unviewable top-level
  // window are skipped.
  for (Window top : Children(display_, DefaultRootWindow(display_))) {
    if (!Viewable(display_, top)) continue;
    if (Title(display_, top) == title) {
      found.push_back(top);
      continue;
    }
    for (Window inner : Children(display_, top)) {
      if (Viewable(display_, inner) && Title(display_, inner) == title) found.push_back(inner);
    }
  }
  return found;
}

unsigned long XDisplay::FirstViewableWindow(const std::string& title) {
  auto windows = ViewableWindows(title);
  return windows.empty() ? 0 : windows.front();
}

unsigned long XDisplay::TopLevelAncestor(unsigned long window) {
  Window w = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display_, w, &root, &parent, &kids, &n) == 0) return 0;
    if (kids != nullptr) XFree(kids);
    // A window whose parent is the root is top-level. A vanished window gives 0 from the check
    // above.
    if (parent == root) return w;
    w = parent;
  }
}

bool XDisplay::StackedAbove(unsigned long upper, unsigned long lower) {
  if (display_ == nullptr) return false;
  XSync(display_, False);
  Window up = TopLevelAncestor(upper), low = TopLevelAncestor(lower);
  int up_at = -1, low_at = -1, i = 0;
  // XQueryTree lists children bottom to top, so a higher index is higher in the stack. With
  // children [a, b, c], upper c at 2 and lower a at 0 gives true. An ancestor of 0 or one not
  // found leaves its index at -1 and gives false.
  for (Window w : Children(display_, DefaultRootWindow(display_))) {
    if (w == up) up_at = i;
    if (w == low) low_at = i;
    ++i;
  }
  return up_at >= 0 && low_at >= 0 && up_at > low_at;
}

std::vector<std::uint32_t> XDisplay::Pixels(unsigned long window, int x, int y, int width, int height) {
  std::vector<std::uint32_t> out;
  if (display_ == nullptr) return out;
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // Row-major order, index row*width+col; the mask keeps the low 24 bits, e.g. 0xFF00FF00
      // becomes 0x00FF00.
      out.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF));
    }
  }
  XDestroyImage(image);
  return out;
}

unsigned long XDisplay::OpenCover(int width, int height) {
  if (display_ == nullptr) return 0;
  Window root = DefaultRootWindow(display_);
  int screen = DefaultScreen(display_);
  Window w = XCreateSimpleWindow(display_, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                 BlackPixel(display_, screen), WhitePixel(display_, screen));
  XStoreName(display_, w, "e2e cover");
  // Maps the window on top of the stack, then waits up to kEventLimit for it to become viewable.
  // It returns the window even if it never does.
  XMapRaised(display_, w);
  XSync(display_, False);
  auto deadline = std::chrono::steady_clock::now() + testing_support::kEventLimit;
  while (!Viewable(display_, w) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return w;
}

void XDisplay::CloseCover(unsigned long window) {
  if (display_ == nullptr || window == 0) return;
  XDestroyWindow(display_, window);
  // XSync so the window is gone on the server before the caller queries again.
  XSync(display_, False);
}

}  // namespace e2e
