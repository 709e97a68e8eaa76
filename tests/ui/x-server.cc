/*
 * Starts a private Xvfb server for GUI tests, optionally with openbox on it, and provides helpers
 * that pump the GTK main loop and query windows. The constructor picks a random display number and
 * spawns the server through Spawn. It accepts the server only once the lock file names the spawned
 * pid and a connection opens; then, if asked, it spawns the window manager and waits for it to
 * announce itself on the root window. Stop sends SIGTERM and reaps the child. WindowGeometry and
 * HasAboveState each open their own short-lived connection to DISPLAY, apart from GTK's.
 */
#include "x-server.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "support/wait.h"

extern char** environ;

namespace uitest {
namespace {

using namespace std::chrono_literals;

// The child's environment is a copy of this process's with every DISPLAY entry dropped and, when
// `display` is non-empty, replaced by DISPLAY=display; an empty `display` leaves the child with no
// DISPLAY. Returns the child's pid, or -1 when fork fails.
pid_t Spawn(std::vector<std::string> argv, const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // rfind at position 0 is a prefix test: "DISPLAY=:5" is dropped, while an entry that merely
    // contains it further in is kept.
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> args, envp;
  // The char pointers point into `argv` and `env`, which outlive the fork; the child's copy of
  // memory keeps them valid up to execvpe.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // fork and exec rather than posix_spawn: the child asks to die with the test program, so a
  // test that is killed on its time-out leaves no server behind.
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_WRONLY);
    // Xvfb's and openbox's chatter goes to /dev/null instead of the test's output; stdin is left
    // as inherited.
    dup2(null, 1);
    dup2(null, 2);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when execvpe fails, for example when the program is not on PATH; _exit skips
    // the atexit handlers and stdio buffers copied from the test program.
    _exit(127);
  }
  return pid;
}

// Resets `pid` to -1, so a second call, or a call for a process never started, does nothing;
// waitpid reaps the child so it leaves no zombie.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// With WNOHANG, waitpid returns 0 while the child runs; once it has exited, this call reaps it and
// Alive turns false.
bool Alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

bool RootHasProperty(Display* d, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  // Only whether the property exists matters: one 32-bit unit of any type is read, and the
  // returned data is freed.
  Atom atom = XInternAtom(d, name, False);
  bool found = XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                  &rest, &data) == Success &&
               type != None;
  if (data != nullptr) XFree(data);
  return found;
}

// The server that holds display `n` according to its lock file.
pid_t LockOwner(int n) {
  // The lock file holds the server's pid as text; when the file cannot be opened, `pid` stays -1
  // and matches no spawned server.
  std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
  long pid = -1;
  lock >> pid;
  return static_cast<pid_t>(pid);
}

}  // namespace

XServer::XServer(int width, int height, bool windowManager) {
  // Other test programs start servers at the same time: a display counts as ours only once its
  // lock file names our server and a connection to it works. -noreset: otherwise the server
  // starts over each time its last client leaves, refusing connections meanwhile.
  std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 20 && !ok_; ++attempt) {
    // Display numbers fall in 300..999; for example, a draw of 45 gives ":345" and the lock file
    // /tmp/.X345-lock.
    int n = 300 + static_cast<int>(random() % 700);
    if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
    name_ = ":" + std::to_string(n);
    server_ = Spawn({"Xvfb", name_, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                     "-nolisten", "tcp", "-noreset"},
                    "");
    // Polls until our server owns the lock and accepts a connection, or until it has died (another
    // server took the number first).
    testing_support::WaitUntil([&] {
      if (LockOwner(n) == server_) {
        if (Display* d = XOpenDisplay(name_.c_str())) {
          XCloseDisplay(d);
          ok_ = true;
        }
      }
      return ok_ || !Alive(server_);
    });
    // A server that neither won nor died is killed so the next attempt starts without it.
    if (!ok_) Stop(server_);
  }
  if (ok_ && windowManager) {
    // openbox now and then gives up while the new server settles; it gets a few tries.
    ok_ = false;
    Display* d = XOpenDisplay(name_.c_str());
    for (int attempt = 0; d != nullptr && attempt < 5 && !ok_; ++attempt) {
      // On the first pass manager_ is -1 and this does nothing; later passes kill the previous
      // openbox before starting another.
      Stop(manager_);
      manager_ = Spawn({"openbox", "--sm-disable"}, name_);
      testing_support::WaitUntil([&] {
        // An EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root window once it runs.
        ok_ = RootHasProperty(d, "_NET_SUPPORTING_WM_CHECK");
        return ok_ || !Alive(manager_);
      });
    }
    if (d != nullptr) XCloseDisplay(d);
  }
}

XServer::~XServer() {
  // The manager goes first while its server still exists.
  Stop(manager_);
  Stop(server_);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  // `done` is checked before every round, so a condition that is already true returns at once.
  // Each round dispatches every pending event without blocking, then sleeps 5 ms.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void PumpFor(std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  // The limit exceeds the duration by a second, so the clock test, not the limit, ends the
  // pumping.
  PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, duration + 1s);
}

bool XDoTool(const std::string& arguments) {
  // `arguments` reach the shell unquoted, so word splitting and quoting are the caller's; all
  // output is discarded.
  std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

Geometry WindowGeometry(unsigned long window) {
  Geometry g;
  Display* d = XOpenDisplay(nullptr);
  // With no display, the result is all zeros and not viewable; the same holds when the attributes
  // cannot be read.
  if (d == nullptr) return g;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(d, window, &attributes)) {
    Window child = None;
    // Translating the window's origin to the root gives its absolute position, whereas the
    // attributes' x and y are relative to the parent.
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    g.viewable = attributes.map_state == IsViewable;
  }
  XCloseDisplay(d);
  return g;
}

bool HasAboveState(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, rest = 0;
  unsigned char* data = nullptr;
  bool above = false;
  Atom aboveAtom = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
  // Reads up to 64 atoms of the state list; a missing property leaves data null and the answer
  // false.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &rest, &data) == Success &&
      data != nullptr) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) above = above || atoms[i] == aboveAtom;
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return above;
}

}  // namespace uitest
