// A staged file that a second program holds open as a virus scanner does (without letting it be
// moved or deleted) while the install moves it into the game folder: a hold of a moment is waited
// for and the install completes; a hold past the wait ends in the box with the system's words in
// the log, and nothing reaches the game folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "install/install-worker.h"
#include "install/package-host.h"
#include "install/resume-record.h"
#include "install/worker-fixture.h"
#include "platform/error.h"
#include "platform/sha256.h"
#include "support/child-process.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using package_host::PackageHost;
using testing_support::ReadFile;
using testing_support::Utf8Path;
using worker_test::Recorder;

const fs::path kPackages = fs::absolute(CVL_TEST_OVERLAP_PACKAGES);
const fs::path kHolder = fs::absolute(CVL_TEST_HOLD_FILE);
constexpr char kStaging[] = ".corvela-unpacking";

// Every file below `folder` but the staging folder's, by its path relative to it, with its size
// and a digest of its bytes (a failure shows these, not megabytes).
std::map<std::string, std::string> GameFiles(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = Utf8Path(fs::relative(entry.path(), folder).generic_wstring());
    if (!entry.is_regular_file() || name.starts_with(kStaging)) continue;
    const std::string bytes = ReadFile(entry.path());
    platform::Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    tree[name] = std::to_string(bytes.size()) + " bytes, " + digest.finishHex();
  }
  return tree;
}

// The first file the unpack has staged whole (a file still being written has a temporary name).
std::optional<fs::path> StagedFile(const fs::path& staging) {
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(staging, error)) {
    if (entry.is_regular_file(error) && !error && entry.path().extension() != ".cvl-part") return entry.path();
  }
  return std::nullopt;
}

class HeldFileTest : public worker_test::WorkerFixture {
 protected:
  fs::path Game() const { return root_ / "game"; }

  // Whether a log line since the mark begins with `start` and ends with `end`, once one has come.
  bool Logged(const std::string& start, const std::string& end) const {
    return testing_support::WaitUntil([&] {
      const std::vector<std::string> lines = server().LogLines(firstLogLine_);
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.starts_with(start) && line.ends_with(end); });
    });
  }
};

TEST_F(HeldFileTest, AStagedFileHeldForAMomentIsWaitedForAndOneHeldPastTheWaitEndsInTheBox) {
  const std::string package = ReadFile(kPackages / "split.7z");  // one block per file
  const struct {
    const char* what;
    int holdMilliseconds;
    bool installs;
  } cases[] = {
      {"held for two seconds", 2'000, true},
      // Longer than the wait for the move and the one for the staging folder's removal after it;
      // the test ends the holder itself.
      {"held past the wait", 120'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "game");
    fs::remove("./cvl/game.7z");
    fs::remove(install::ResumeRecordPath("./cvl/game.7z"));
    MarkLog();
    PackageHost host("/game.7z", package, "\"v1\"");
    // The body stops after the first file's block until the file is held.
    host.OnRange("bytes=32-", {.cutAfter = 300'000, .holdAtCut = true});
    Recorder recorder;
    std::thread install([&] { install::InstallThreadProc(Package(host.Url()), recorder.Controls()); });
    std::optional<fs::path> staged;
    ASSERT_TRUE(testing_support::WaitUntil([&] { return host.HeldAtCut() && (staged = StagedFile(Game() / kStaging)); },
                                           std::chrono::seconds(60)))
        << "nothing was staged before the cut";
    const fs::path ready = root_ / "held";
    fs::remove(ready);
    const pid_t holder = testing_support::Spawn(
        {Utf8Path(kHolder), Utf8Path(*staged), std::to_string(c.holdMilliseconds), Utf8Path(ready)},
        testing_support::CurrentEnvironment(), "", root_ / "holder.log");
    ASSERT_NE(holder, -1);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return fs::exists(ready); }, std::chrono::seconds(60)));
    const auto released = std::chrono::steady_clock::now();
    host.Release();
    install.join();
    const auto took = std::chrono::steady_clock::now() - released;

    if (c.installs) {
      EXPECT_TRUE(recorder.boxes.empty()) << testing::PrintToString(recorder.boxes);
      EXPECT_EQ(GameFiles(Game()), GameFiles(kPackages / "game-v1.tree"));
      EXPECT_FALSE(fs::exists(Game() / kStaging));
      // The file could not move while it was held: the install lasted at least as long.
      EXPECT_EQ(testing_support::WaitForExit(holder, std::chrono::milliseconds(0)), 0);
    } else {
      EXPECT_EQ(recorder.boxes, (std::vector<std::string>{"下载出错请重新打开|提示"}));
      EXPECT_TRUE(GameFiles(Game()).empty()) << testing::PrintToString(GameFiles(Game()));
      EXPECT_GE(took, std::chrono::seconds(10)) << "the move was not waited for";
      EXPECT_TRUE(Logged("Cannot move staged file ", ": " + platform::ErrorText(ERROR_SHARING_VIOLATION)))
          << testing::PrintToString(server().LogLines(firstLogLine_));
      EXPECT_FALSE(testing_support::WaitForExit(holder, std::chrono::milliseconds(0))) << "the hold ended early";
      testing_support::KillChild(holder);
    }
  }
}

}  // namespace
