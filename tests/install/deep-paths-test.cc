// Game folders of tens and hundreds of thousands of one-letter levels, well within the size a
// configuration may have, and item names of thousands: the install ends in the error box with the
// system's reason, within a bound on memory, and makes nothing. Each install runs in a child
// started afresh, whose address space is limited where the system can limit it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "install/install-worker.h"
#include "install/worker-fixture.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "platform/file.h"
#include "platform/proxy.h"
#include "support/archive-writer.h"

namespace {

namespace fs = std::filesystem;
using arc7z::test::WrittenItem;

// Where the unpacking of a hostile path used to go: past 2 GiB within seconds.
constexpr std::uintmax_t kMemoryBound = 512u << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanLimitMemory = false;  // the sanitizers reserve terabytes of address space
#elif defined(_WIN32)
constexpr bool kCanLimitMemory = false;  // no per-process limit there; the Linux run checks it
#else
constexpr bool kCanLimitMemory = true;
#endif

// The system's error for a path longer than it takes, and whether it takes one as long as the
// longest item name: the plug-in hands out none of 16,384 characters or more, and Windows takes
// paths of 32,767.
#if defined(_WIN32)
constexpr int kPathTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr bool kTakesTheLongestItem = true;
#else
constexpr int kPathTooLong = ENAMETOOLONG;
constexpr bool kTakesTheLongestItem = false;
#endif

// A line of /proc/self/status in bytes ("VmSize", "VmHWM"), 0 where there is none.
std::uintmax_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
  }
  return 0;
}

std::wstring Levels(std::size_t count) {
  std::wstring levels;
  levels.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) levels += L"a/";
  return levels;
}

class DeepPaths : public worker_test::WorkerFixture {
 protected:
  DeepPaths() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

  // In the child: the install of a package holding `item` into `gameDir` below the child's own
  // folder, with the address space limited to what it is now and kMemoryBound more. Exits with 0
  // when the player saw the one error box, the console shows the system's reason for the path
  // that could not be made, and nothing was made.
  [[noreturn]] void InstallWithinBound(const std::wstring& item, const std::string& gameDir) {
    server().Serve(arc7z::test::sevenZipArchive({WrittenItem{item, "#!/bin/sh\n"}}));
#if !defined(_WIN32)
    if (kCanLimitMemory) {
      // The system's proxy resolver sets itself up on the first request of a process, whatever
      // it fetches: its modules and threads are in place before the bound starts.
      platform::ProxyForUrl(server().Url("/pkg.7z"));
      const rlimit limit{StatusBytes("VmSize") + kMemoryBound, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    }
#endif
    worker_test::Recorder recorder;
    testing::internal::CaptureStdout();
    install::InstallThreadProc({server().Url("/pkg.7z"), "./cvl/game.7z", (root_ / "game").string() + gameDir},
                               recorder.Controls());
    const std::string console = testing::internal::GetCapturedStdout();
    const bool boxShown = recorder.boxes == std::vector<std::string>{"下载出错请重新打开|提示"};
    const bool reasonShown = console.find("Cannot open output file ") != std::string::npos &&
                             console.find(": " + platform::ErrorText(kPathTooLong) + "\n") != std::string::npos;
    const bool nothingMade = !fs::exists(root_ / "game");
    std::fprintf(stderr, "boxes: %zu, made: %d, peak resident: %ju MiB\n%s", recorder.boxes.size(), !nothingMade,
                 StatusBytes("VmHWM") >> 20, console.substr(0, 4096).c_str());
    std::error_code error;
    fs::current_path(previous_, error);
    fs::remove_all(root_, error);
    // Without the static destructors, which would race the server's and the reports' threads.
    std::fflush(nullptr);
    std::_Exit(boxShown && reasonShown && nothingMade ? 0 : 1);
  }
};

TEST_F(DeepPaths, AGameFolderOrAnItemOfManyLevelsEndsInTheBoxWithTheSystemsReason) {
  const std::wstring client = platform::Utf8ToWide(platform::kGameClientFileName);
  const struct {
    const char* what;
    std::wstring item;
    std::string gameDir;  // below the folder "game"
    bool itemAlone;       // the item alone passes Linux's limit; it cannot pass Windows'
  } kCases[] = {
      {"a game folder of 20,000 levels", client, "/" + platform::WideToUtf8(Levels(20000)) + "g", false},
      {"a game folder of 450,000 levels", client, "/" + platform::WideToUtf8(Levels(450000)) + "g", false},
      {"an item of 8,000 levels", Levels(8000) + client, "", true},
  };
  for (const auto& c : kCases) {
    if (c.itemAlone && kTakesTheLongestItem) continue;
    EXPECT_EXIT(InstallWithinBound(c.item, c.gameDir), testing::ExitedWithCode(0), "") << c.what;
  }
}

}  // namespace
