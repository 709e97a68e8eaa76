// What the real launcher shows of its install outside its window, on a private session bus of
// each case: the launcher entry's progress as a dock receives it during a real download, and the
// notification at the install's end, received by a notification service of the test's, only
// while another window has the focus.
#include <string>
#include <vector>

#include "e2e/launcher-fixture.h"
#include "ui/desktop-bus.h"

namespace e2e {
namespace {

using uitest::Desktop;

constexpr char kGameReady[] = "游戏已安装完成，可以开始游戏了";
constexpr char kInstallFailed[] = "下载出错请重新打开";

// A package that takes some ten seconds, so that the case has made its move long before the
// install ends.
const std::vector<std::string> kPacedPackage = {"--filler-bytes", "2000000", "--rate", "200000"};

class DesktopNotice : public LauncherTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LauncherTest::SetUp());
    ASSERT_TRUE(desktop_.Ok());
    ASSERT_TRUE(desktop_.ServeNotifications());
  }

  // The launcher's window once its page has loaded (the page brings it to the front), with the
  // focus then given to a window of the test's, or left with the launcher's own; 0 when the
  // install had ended before.
  unsigned long ShowLauncher(bool inFront) {
    const unsigned long window = WaitForWindow(kTitle);
    if (window == 0 || !WaitForEvent("web_load")) return 0;
    const unsigned long focused = inFront ? window : (cover_ = x_.OpenCover(200, 200));
    if (!XDoTool("windowfocus --sync " + std::to_string(focused))) return 0;
    return EntryEnded() ? 0 : window;
  }

  // The entry's update that ends the install's progress has come: none shown, or the error.
  bool EntryEnded() {
    Desktop::WaitUntil([] { return true; });
    return !desktop_.updates.empty() && (!desktop_.updates.back().visible || desktop_.updates.back().urgent);
  }

  void TearDown() override {
    x_.CloseCover(cover_);
    LauncherTest::TearDown();
  }

  // Declared first: the bus outlives the desktop's connection to it.
  uitest::PrivateSessionBus bus_;
  Desktop desktop_;
  unsigned long cover_ = 0;
};

TEST_F(DesktopNotice, ADownloadAwayFromTheWindowMovesTheEntryAndEndsWithOneNotification) {
  ASSERT_NO_FATAL_FAILURE(StartServer(kPacedPackage));
  Process launcher = Launch({});
  const unsigned long window = ShowLauncher(/*inFront=*/false);
  ASSERT_NE(window, 0u) << LauncherOutput();
  ASSERT_TRUE(Desktop::WaitUntil([&] { return EntryEnded(); })) << LauncherOutput();

  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].summary, kTitle);
  EXPECT_EQ(desktop_.notifications[0].body, kGameReady);
  const auto& updates = desktop_.updates;
  ASSERT_GE(updates.size(), 3u) << "the package should have shown progress on its way";
  double last = -1;
  for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
    EXPECT_EQ(updates[i].uri, "application://io.corvela.Launcher.desktop");
    EXPECT_TRUE(updates[i].visible);
    EXPECT_FALSE(updates[i].urgent);
    EXPECT_GT(updates[i].progress, last) << "update " << i;
    last = updates[i].progress;
  }
  EXPECT_DOUBLE_EQ(last, 1.0);
  EXPECT_FALSE(updates.back().urgent);
  EXPECT_TRUE(WaitUntil([&] { return LogHas("7z decode end2"); }));

  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
}

TEST_F(DesktopNotice, TheWindowInFrontGetsNoNotification) {
  ASSERT_NO_FATAL_FAILURE(StartServer(kPacedPackage));
  Process launcher = Launch({});
  const unsigned long window = ShowLauncher(/*inFront=*/true);
  ASSERT_NE(window, 0u) << LauncherOutput();
  ASSERT_TRUE(Desktop::WaitUntil([&] { return EntryEnded(); })) << LauncherOutput();
  EXPECT_FALSE(desktop_.updates.back().urgent);
  EXPECT_TRUE(desktop_.notifications.empty());

  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
}

// The server goes away in the middle of the download: the player away from the window hears of
// the failure, in the box's words, while the box waits for them.
TEST_F(DesktopNotice, AFailedDownloadIsNotifiedWithTheBoxsWordsBeforeTheBoxIsDismissed) {
  ASSERT_NO_FATAL_FAILURE(StartServer(kPacedPackage));
  Process launcher = Launch({});
  const unsigned long window = ShowLauncher(/*inFront=*/false);
  ASSERT_NE(window, 0u) << LauncherOutput();
  ASSERT_TRUE(Desktop::WaitUntil([&] { return !desktop_.updates.empty(); }));
  StopServer();
  ASSERT_TRUE(Desktop::WaitUntil([&] { return EntryEnded(); })) << LauncherOutput();
  EXPECT_TRUE(desktop_.updates.back().urgent);
  EXPECT_TRUE(desktop_.updates.back().visible);
  ASSERT_EQ(desktop_.notifications.size(), 1u);
  EXPECT_EQ(desktop_.notifications[0].body, kInstallFailed);

  const unsigned long box = WaitForWindow(kNoticeCaption);
  ASSERT_NE(box, 0u) << "no box titled " << kNoticeCaption;
  ASSERT_TRUE(PressKey(box, "Return"));
  ASSERT_TRUE(PressKey(window, "Escape"));
  EXPECT_EQ(launcher.WaitExit(), std::optional<int>(0)) << LauncherOutput();
}

}  // namespace
}  // namespace e2e
