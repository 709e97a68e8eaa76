#pragma once
// What the tests of the install that unpacks while it downloads share: the packages made for it,
// the trees they hold, the Range of a package's header region and a fixture of several starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/package-layout.h"
#include "install/worker-fixture.h"
#include "support/files.h"

namespace overlap_test {

namespace fs = std::filesystem;
using Requests = std::vector<std::pair<std::string, std::string>>;

inline const fs::path kPackages = fs::absolute(CVL_TEST_OVERLAP_PACKAGES);
inline const std::vector<std::string> kErrorBox = {"下载出错请重新打开|提示"};
inline constexpr char kStaging[] = ".corvela-unpacking";
inline constexpr char kV1[] = "\"v1\"";

// Every file below `folder` by its path relative to it, with its bytes.
inline std::map<std::string, std::string> TreeOf(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      tree[fs::relative(entry.path(), folder).generic_string()] = testing_support::ReadFile(entry.path());
    }
  }
  return tree;
}

// The Range of the header region's request.
inline std::string HeaderRange(const std::string& package) {
  std::array<unsigned char, install::kStartHeaderSize> start{};
  std::copy_n(package.begin(), start.size(), start.begin());
  const auto region = install::HeaderRegionOf(*install::ReadStartHeader(start), package.size());
  return "bytes=" + std::to_string(region->start) + "-" + std::to_string(region->end - 1);
}

class OverlappedInstallTest : public worker_test::WorkerFixture {
 protected:
  fs::path Game() const { return root_ / "game"; }

  // A fresh start of the launcher in the same folder: no game, the server's records cleared.
  void NextStart() {
    fs::remove_all(Game());
    install::g_bInstallFinished = false;
    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    server().Reset();
    MarkLog();
  }

  // The events reported, once every report made has reached the server.
  static std::vector<std::string> Events() {
    EXPECT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    return server().Events();
  }
};

}  // namespace overlap_test
