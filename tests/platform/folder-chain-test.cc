// Making a folder with every missing one on the way to it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "support/environment.h"
#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using platform::FolderAccess;
using testing_support::Utf8Path;

TEST(FolderChain, MissingLevelsAreMadeAndWhatStandsInTheWayIsReported) {
  testing_support::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  const struct {
    const char* path;
    bool made;
    std::optional<platform::ErrorKind> kind;  // what a refusal says, where every system says the same
  } cases[] = {
      {"a/b/c", true, std::nullopt},       {"a/b/c/", true, std::nullopt},  // there by now; a trailing separator
      {"a/d", true, std::nullopt},         {"file", false, platform::ErrorKind::kAlreadyExists},
      {"file/below", false, std::nullopt},  // a file is no folder to go through
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform::Error error;
    EXPECT_EQ(platform::MakeFolderChain(Utf8Path(dir.path() / c.path), FolderAccess::kEveryone, &error), c.made);
    if (c.made) {
      EXPECT_TRUE(fs::is_directory(dir.path() / c.path));
    } else {
      if (c.kind) {
        EXPECT_EQ(error.kind, *c.kind);
      }
      EXPECT_NE(error.code, 0);
      EXPECT_FALSE(error.message.empty());
    }
  }
}

// Decoders that write into one folder at once make the same chains at once: whichever makes a
// level first, each call makes the rest and succeeds.
TEST(FolderChain, ChainsMadeAtOnceFromSeveralThreadsAllSucceed) {
  testing_support::TempDir dir;
  for (int round = 0; round < 50; ++round) {
    const fs::path deep = dir.path() / std::to_string(round) / "a/b/c/d/e/f";
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        if (platform::MakeFolderChain(Utf8Path(deep), FolderAccess::kEveryone)) ++made;
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(made, 4) << "round " << round;
    ASSERT_TRUE(fs::is_directory(deep));
  }
}

#if !defined(_WIN32)
// Each new level is for its owner alone; a level that was there keeps its own permissions.
TEST(FolderChain, OwnerOnlyFoldersAreMadeForTheirOwnerAlone) {
  testing_support::TempDir dir;
  fs::create_directory(dir.path() / "open");
  fs::permissions(dir.path() / "open", static_cast<fs::perms>(0755));
  ASSERT_TRUE(platform::MakeFolderChain(Utf8Path(dir.path() / "open/x/y"), FolderAccess::kOwnerOnly));
  EXPECT_EQ(fs::status(dir.path() / "open").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(dir.path() / "open/x").permissions(), static_cast<fs::perms>(0700));
  EXPECT_EQ(fs::status(dir.path() / "open/x/y").permissions(), static_cast<fs::perms>(0700));
}
#endif

}  // namespace
