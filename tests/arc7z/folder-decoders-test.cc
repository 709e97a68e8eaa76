// Which folders of an archive can decode at once, and how many do: the plan read from real
// archives, the memory each decoder takes, and the bound on decoders at work.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "arc7z/arc-extractor.h"
#include "arc7z/arc-input-archive.h"
#include "arc7z/folder-decoders.h"
#include "arc7z/folder-plan.h"
#include "support/wait.h"
#include "extract-fixture.h"

namespace arc7z {
namespace {

using test::ExtractTest;
using test::wide;

constexpr UInt64 kMiB = UInt64{1} << 20;

TEST(DecoderMemory, IsTheLargestDictionaryTheMethodNames) {
  const struct {
    const wchar_t* method;
    UInt64 memory;
  } cases[] = {
      {L"LZMA2:24", 16 * kMiB},
      {L"LZMA2:1536k", 1536 * 1024},
      {L"LZMA:3m", 3 * kMiB},
      {L"LZMA2:4g", UInt64{4} << 30},
      {L"LZMA:200b", 200},
      {L"BCJ LZMA2:26", 64 * kMiB},
      {L"LZMA2:20 LZMA:22 BCJ2", 4 * kMiB},
      {L"PPMD:o6:mem24", 16 * kMiB},
      {L"Copy", 7},
      {L"LZMA2:", 7},
      {L"LZMA2:99", 7},  // not a size at all
      {L"", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoderMemoryOf(c.method, 7), c.memory) << platform::WideToUtf8(c.method);
  }
}

class FolderPlanTest : public ExtractTest {};

// 24 files of random bytes, a client and a read-only file (26 with data) in folders; one block
// per file, or one solid block.
TEST_F(FolderPlanTest, AFolderPerBlockInTheOrderOfTheirBytes) {
  {
    const ArcInputArchive archive(extractor_, wide(test::archive("streamed-files.7z")));
    const FolderPlan plan = planFolders(archive);
    ASSERT_EQ(plan.folders.size(), 26u);
    EXPECT_EQ(plan.folders.front().packedOffset, 32u);
    std::size_t items = plan.dataless.size();
    for (std::size_t i = 0; i < plan.folders.size(); ++i) {
      items += plan.folders[i].items.size();
      EXPECT_EQ(plan.folders[i].items.size(), 1u);
      EXPECT_GE(plan.folders[i].decoderMemory, 64u * 1024);
      EXPECT_LE(plan.folders[i].decoderMemory, kMiB) << "a dictionary no larger than the file it packs";
      if (i > 0) {
        EXPECT_GT(plan.folders[i].packedOffset, plan.folders[i - 1].packedOffset);
      }
    }
    EXPECT_EQ(items, archive.itemsCount());
    for (const UInt32 index : plan.dataless) EXPECT_TRUE(archive.isItemFolder(index)) << index;
  }
  const ArcInputArchive solid(extractor_, wide(test::archive("streamed-solid.7z")));
  const FolderPlan plan = planFolders(solid);
  ASSERT_EQ(plan.folders.size(), 1u);
  EXPECT_EQ(plan.folders.front().items.size(), 26u);
}

std::vector<PackedFolder> foldersOf(const std::vector<UInt64>& memory) {
  std::vector<PackedFolder> folders;
  folders.reserve(memory.size());
  for (const UInt64 bytes : memory) folders.push_back({.packedOffset = 0, .decoderMemory = bytes, .items = {}});
  return folders;
}

// Counts the decodes at work; until `together` have been at once, each waits for that (or for
// the limit, in a broken case).
struct Overlap {
  std::mutex lock;
  std::condition_variable changed;
  unsigned running = 0;
  unsigned peak = 0;
  unsigned decoded = 0;

  void decode(unsigned together) {
    std::unique_lock<std::mutex> hold(lock);
    peak = std::max(peak, ++running);
    changed.notify_all();
    changed.wait_for(hold, testing_support::kEventLimit, [&] { return peak >= together; });
    --running;
    ++decoded;
  }
};

TEST(FolderDecoders, DecodeAtOnceWithinTheMemoryBudget) {
  const struct {
    const char* what;
    std::vector<UInt64> memory;
    DecodeLimits limits;
    unsigned together;
  } cases[] = {
      {"two decoders", {10, 10, 10, 10, 10}, {2, 100}, 2},
      {"more decoders than folders", {10, 10}, {8, 100}, 2},
      {"a budget for one at a time", {60, 60, 60, 60}, {4, 100}, 1},
      {"a folder larger than the budget decodes alone", {500, 10}, {4, 100}, 1},
      {"a budget for two", {40, 40, 40, 40}, {4, 100}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Overlap overlap;
    std::atomic<bool> stop{false};
    unsigned peak = 0;
    decodeFoldersAtOnce(
        foldersOf(c.memory), c.limits, stop, [&](unsigned, const PackedFolder&) { overlap.decode(c.together); }, peak);
    EXPECT_EQ(peak, c.together);
    EXPECT_EQ(overlap.peak, c.together);
    EXPECT_EQ(overlap.decoded, c.memory.size());
    EXPECT_FALSE(stop);
  }
}

// A folder that fails while another decodes: the other hears of it, no further folder starts,
// and the failure is what comes out, not what the stopped one made of the stop.
TEST(FolderDecoders, TheFirstFailureStopsTheOthersAndIsThrown) {
  std::mutex lock;
  std::condition_variable changed;
  bool firstStarted = false;
  std::vector<std::size_t> started;
  std::atomic<bool> stop{false};
  const auto folders = foldersOf({1, 1, 1, 1, 1, 1});
  unsigned peak = 0;
  try {
    decodeFoldersAtOnce(
        folders, {2, 100}, stop,
        [&](unsigned, const PackedFolder& folder) {
          const auto number = static_cast<std::size_t>(&folder - folders.data());
          std::unique_lock<std::mutex> hold(lock);
          started.push_back(number);
          if (number == 0) {
            firstStarted = true;
            changed.notify_all();
            hold.unlock();
            testing_support::WaitUntil([&] { return stop.load(); });
            throw std::runtime_error("stopped");
          }
          changed.wait_for(hold, testing_support::kEventLimit, [&] { return firstStarted; });
          throw std::runtime_error("CRC Failed in folder " + std::to_string(number));
        },
        peak);
    ADD_FAILURE() << "no failure came out";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "CRC Failed in folder 1");
  }
  EXPECT_TRUE(stop);
  EXPECT_EQ(peak, 2u);
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace arc7z
