// A package that the server replaces while its body downloads: the download empties the file for
// the new version, and the staged unpack of the old one, reading the file at that moment, must
// already know why its read comes back short; otherwise it takes the short read for a failure of
// its own, stops the download and the player gets the box instead of the new version.
//
// The moment lasts microseconds, so this program holds it open: it stands in for the system's
// read and ftruncate (an executable's own definitions come before the C library's), and, once
// armed, holds the unpack's next read of the package until the download has emptied the file,
// and holds the emptying until the unpack's thread has ended. Linux only.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "install/overlap-fixture.h"
#include "install/package-host.h"
#include "support/files.h"
#include "support/wait.h"

namespace {

std::atomic<bool> g_armed{false};
std::mutex g_lock;
std::condition_variable g_changed;
pid_t g_heldReader = 0;  // the thread whose read of the package waits
bool g_emptied = false;

bool IsThePackage(int fd) {
  char path[4096];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  return length > 0 && std::string(path, static_cast<std::size_t>(length)).ends_with("/cvl/game.7z");
}

template <class Function>
Function RealFunction(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real = RealFunction<ssize_t (*)(int, void*, size_t)>("read");
  if (g_armed && IsThePackage(fd)) {
    std::unique_lock lock(g_lock);
    if (g_heldReader == 0) {
      g_heldReader = static_cast<pid_t>(::syscall(SYS_gettid));
      g_changed.notify_all();
      g_changed.wait_for(lock, std::chrono::seconds(10), [] { return g_emptied; });
    }
  }
  return real(fd, buffer, size);
}

extern "C" int ftruncate(int fd, off_t length) {
  static const auto real = RealFunction<int (*)(int, off_t)>("ftruncate");
  if (!g_armed || !IsThePackage(fd)) return real(fd, length);
  pid_t reader = 0;
  {
    std::unique_lock lock(g_lock);
    g_changed.wait_for(lock, std::chrono::seconds(5), [] { return g_heldReader != 0; });
    reader = g_heldReader;
  }
  const int result = real(fd, length);
  {
    std::lock_guard lock(g_lock);
    g_emptied = true;
    g_armed = false;
  }
  g_changed.notify_all();
  // The unpack's thread goes once it has made what it will of its short read.
  const std::string task = "/proc/self/task/" + std::to_string(reader);
  if (reader != 0) testing_support::WaitUntil([&] { return !std::filesystem::exists(task); }, std::chrono::seconds(5));
  return result;
}

namespace {

using overlap_test::kPackages;
using overlap_test::kV1;
using overlap_test::TreeOf;
using package_host::Answer;
using package_host::PackageHost;
using testing_support::ReadFile;

using VersionChangeTest = overlap_test::OverlappedInstallTest;

// The body breaks; when the download resumes it, the server has another version and sends it
// whole: the file is emptied while the unpack of the first version reads it. No box, the new
// version installed.
TEST_F(VersionChangeTest, APackageThatChangesDuringItsBodyInstallsTheNewVersionQuietly) {
  PackageHost host("/game.7z", ReadFile(kPackages / "split.7z"), kV1);
  host.OnRange("bytes=32-", {.cutAfter = 1'500'000, .holdAtCut = true});
  host.OnRange("bytes=1500032-", {.newVersion = std::make_pair(ReadFile(kPackages / "solid-v2.7z"), "\"v2\"")});
  worker_test::Recorder recorder;
  std::thread worker([&] { install::InstallThreadProc(Package(host.Url()), recorder.Controls()); });
  const bool held = testing_support::WaitUntil([&] { return host.HeldAtCut(); }, std::chrono::seconds(60));
  // The unpack's reads up to the cut are told once the broken try has ended, after the release.
  g_armed = held;
  host.Release();
  worker.join();
  ASSERT_TRUE(held);

  EXPECT_TRUE(g_emptied) << "the file was never emptied for the new version";
  EXPECT_NE(g_heldReader, 0) << "no read of the package was held";
  EXPECT_TRUE(recorder.boxes.empty()) << testing::PrintToString(recorder.boxes);
  EXPECT_TRUE(TreeOf(Game()) == TreeOf(kPackages / "game-v2.tree")) << "not the new version's tree";
}

}  // namespace
