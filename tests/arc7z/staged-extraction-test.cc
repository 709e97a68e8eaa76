// Unpacking an archive while its bytes arrive: read through a byte source into a staging folder,
// then moved into the game folder with every safeguard of an extraction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-input-archive.h"
#include "arc7z/source-stream.h"
#include "arc7z/staged-extraction.h"
#include "support/archive-writer.h"
#include "support/wait.h"
#include "util/com-ptr.h"
#include "extract-fixture.h"

namespace arc7z {
namespace {

namespace fs = std::filesystem;
using test::ExtractTest;
using test::snapshot;
using test::wide;
using testing::HasSubstr;

// What a broken download answers.
constexpr HRESULT kConnectionReset = static_cast<HRESULT>(0x80072EFFu);
constexpr char kResetText[] = "The download broke off: the connection was reset";

// A 7z number: the first byte's leading one bits tell how many bytes follow.
UInt64 sevenZipNumber(const std::string& bytes, std::size_t& at) {
  const auto first = static_cast<unsigned char>(bytes.at(at++));
  UInt64 value = 0;
  for (int i = 0, mask = 0x80; i < 8; ++i, mask >>= 1) {
    if ((first & mask) == 0) return value | (static_cast<UInt64>(first & (mask - 1)) << (8 * i));
    value |= static_cast<UInt64>(static_cast<unsigned char>(bytes.at(at++))) << (8 * i);
  }
  return value;
}

// Where a 7z archive's header region starts: the header the start header points to, or the
// packed header that one describes when it is compressed.
UInt64 headerRegionStart(const std::string& bytes) {
  UInt64 offset = 0;
  for (int i = 0; i < 8; ++i) offset |= static_cast<UInt64>(static_cast<unsigned char>(bytes.at(12 + i))) << (8 * i);
  std::size_t at = 32 + offset;
  if (bytes.at(at) != 0x17 || bytes.at(at + 1) != 0x06) return 32 + offset;  // not an encoded header
  at += 2;
  return 32 + sevenZipNumber(bytes, at);
}

// A package's bytes as a download brings them: the start header and the header region first,
// then the body from its start as release() lets it through. A read waits until its first byte is
// there; a read in the body at or past failFrom() fails, as a broken download does, and with
// failHeaders() so does every read of the headers.
class ArrivingSource : public ByteSource {
 public:
  explicit ArrivingSource(std::string bytes) : bytes_(std::move(bytes)), headerStart_(headerRegionStart(bytes_)) {}

  UInt64 size() const override { return bytes_.size(); }
  HRESULT readAt(UInt64 offset, void* data, UInt32 size, UInt32* processed) override {
    std::unique_lock lock(mutex_);
    const bool inHeaders = offset < 32 || offset >= headerStart_;
    const auto failing = [&] { return inHeaders ? failHeaders_ : offset >= failFrom_; };
    arrived_.wait(lock, [&] { return inHeaders || offset < released_ || failing(); });
    if (failing()) {
      error_ = platform::Utf8ToWide(kResetText);
      return kConnectionReset;
    }
    const UInt64 end = offset < 32 ? 32 : inHeaders ? bytes_.size() : released_;
    const auto count = static_cast<UInt32>(std::min<UInt64>(size, end - offset));
    std::memcpy(data, bytes_.data() + offset, count);
    *processed = count;
    return kResultOk;
  }
  std::wstring lastError() const override {
    const std::lock_guard lock(mutex_);
    return error_;
  }
  void awaitArrival(UInt64 offset) override {
    std::unique_lock lock(mutex_);
    ++awaiting_;
    arrived_.wait(lock, [&] { return waitsEnded_ || offset < released_ || offset >= headerStart_; });
    --awaiting_;
  }
  int awaiting() const {
    const std::lock_guard lock(mutex_);
    return awaiting_;
  }
  void endWaits() override {
    const std::lock_guard lock(mutex_);
    waitsEnded_ = true;
    arrived_.notify_all();
  }

  UInt64 bodyEnd() const { return headerStart_; }
  UInt64 released() const {
    const std::lock_guard lock(mutex_);
    return released_;
  }
  void release(UInt64 upTo) {
    const std::lock_guard lock(mutex_);
    released_ = std::max(released_, std::min(upTo, headerStart_));
    arrived_.notify_all();
  }
  void failFrom(UInt64 offset) {
    const std::lock_guard lock(mutex_);
    failFrom_ = offset;
    arrived_.notify_all();
  }
  void failHeaders() {
    const std::lock_guard lock(mutex_);
    failHeaders_ = true;
  }

 private:
  const std::string bytes_;
  const UInt64 headerStart_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  UInt64 released_ = 32;
  UInt64 failFrom_ = UINT64_MAX;
  bool failHeaders_ = false;
  bool waitsEnded_ = false;
  int awaiting_ = 0;
  std::wstring error_;
};

// What an unpacking of the tree at `src` must leave: its entries, with the permissions the umask
// leaves of them as this system shows them.
std::map<std::string, test::Entry> unpackedFrom(const fs::path& src) {
  auto entries = snapshot(src, fs::perms(platform::ProcessUmask()));
  for (auto& [path, entry] : entries) {
    entry.perms = test::shownPermissions(entry.perms, entry.type == fs::file_type::directory);
  }
  return entries;
}

// Windows refuses std::filesystem's removal of a read-only file.
void removeTree(const fs::path& folder) { ASSERT_TRUE(platform::RemoveFolderTree(folder.string())) << folder; }

class StagedExtractionTest : public ExtractTest {
 protected:
  // Places the staged items; the exception's text and code, or ("", 0).
  static std::pair<std::string, HRESULT> place(StagedExtraction& staged, const fs::path& game) {
    try {
      staged.place(wide(game));
      return {"", 0};
    } catch (const ArcException& e) {
      return {e.what(), e.errorCode()};
    }
  }

  const fs::path game_ = dir_ / "game";
  const fs::path staging_ = game_ / ".cvl-staging";
};

TEST_F(StagedExtractionTest, UnpacksWhileTheBytesArriveIntoATreeLikeTheSource) {
  // 24 files of random bytes in data/part0..2 (part1 read-only), cvlclient, a read-only file, a
  // folder with mode 0750, one time for all files.
  const fs::path src = test::archive("streamed");
  extractor_.setCompletionFile(L"cvlclient");
  for (const char* name : {"streamed-files.7z", "streamed-solid.7z", "streamed-blocks.7z"}) {
    SCOPED_TRACE(name);
    removeTree(game_);
    ArrivingSource source(test::ReadFile(test::archive(name)));
    std::mutex mutex;
    std::condition_variable secondItem;
    int items = 0;
    UInt64 releasedAtSecondItem = 0;
    extractor_.setFileHook([&](const std::wstring&) {
      const std::lock_guard lock(mutex);
      // The second item begins once the first is written.
      if (++items == 2) releasedAtSecondItem = source.released();
      secondItem.notify_all();
    });
    // Half the body arrives; the rest only once an item is written (or, should none ever be,
    // after a while, so that a failing case ends).
    std::thread download([&] {
      const UInt64 half = source.bodyEnd() / 2;
      for (UInt64 at = 32; at < half; at += 4096) source.release(at);
      source.release(half);
      std::unique_lock lock(mutex);
      secondItem.wait_for(lock, testing_support::kEventLimit, [&] { return items >= 2; });
      lock.unlock();
      for (UInt64 at = half; at < source.bodyEnd(); at += 4096) source.release(at);
      source.release(source.bodyEnd());
    });
    StagedExtraction staged(extractor_, source, L"streamed.7z");
    // Folders decode at once however many processors run the test.
    staged.setDecodeLimits({2, UInt64{1} << 30});
    EXPECT_EQ(staged.declaredSize(), 24u * 130000 + 10 + 10);
    std::string failure;
    try {
      staged.stage(wide(staging_));
    } catch (const ArcException& e) {
      failure = e.what();
    }
    download.join();
    ASSERT_EQ(failure, "");
    EXPECT_GT(releasedAtSecondItem, 0u);
    EXPECT_LT(releasedAtSecondItem, source.bodyEnd()) << "an item was written before the whole body had arrived";
    EXPECT_FALSE(fs::exists(game_ / "cvlclient")) << "staging leaves the game folder alone";

    ASSERT_EQ(place(staged, game_).first, "");
    EXPECT_FALSE(fs::exists(staging_));
    test::expectSameTree(unpackedFrom(src), snapshot(game_));
  }
}

TEST_F(StagedExtractionTest, ASourceThatBreaksOffFailsWithItsReasonAndLeavesTheGameFolderAlone) {
  const std::string bytes = test::ReadFile(test::archive("streamed-files.7z"));
  const UInt64 body = headerRegionStart(bytes);
  const struct {
    const char* what;
    UInt64 failFrom;  // body offset
    bool opens;       // the headers arrive
  } cases[] = {
      {"at the first byte of the body", 32, true},
      {"halfway", body / 2, true},
      {"in the headers", 32, false},
  };
  extractor_.setCompletionFile(L"cvlclient");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    removeTree(game_);
    test::writeFile(game_ / "cvlclient", "from an earlier install");
    test::writeFile(game_ / "saves/slot1.sav", "progress");
    const auto before = snapshot(game_);
    ArrivingSource source(bytes);
    source.release(body);
    source.failFrom(c.failFrom);
    if (!c.opens) source.failHeaders();
    std::string message;
    HRESULT code = 0;
    try {
      StagedExtraction staged(extractor_, source, L"streamed.7z");
      EXPECT_TRUE(c.opens);
      try {
        staged.stage(wide(staging_));
        ADD_FAILURE() << "staged from a source that failed";
      } catch (const ArcException& e) {
        message = e.what();
        code = e.errorCode();
      }
      EXPECT_FALSE(fs::exists(staging_)) << "a failed stage leaves no staging folder";
      staged.discard();
      EXPECT_EQ(place(staged, game_).first, "Nothing is staged to be put in place");
    } catch (const ArcException& e) {
      EXPECT_FALSE(c.opens);
      message = e.what();
      code = e.errorCode();
    }
    // Not what the plug-in made of it (damaged data, say), but the reason.
    EXPECT_EQ(message, kResetText);
    EXPECT_EQ(code, kConnectionReset);
    EXPECT_EQ(snapshot(game_), before);
  }
}

TEST_F(StagedExtractionTest, TheCompletionFileComesLastAndAFailureMidwayLeavesItOut) {
  extractor_.setCompletionFile(L"cvlclient");
  // In this order: the completion file first, so that it is held while the others move.
  test::writeFile(dir_ / "a.7z", test::sevenZipArchive({{L"cvlclient", "#!/bin/sh\n"},
                                                        {L"data/a.bin", std::string(3000, 'a')},
                                                        {L"late.bin", std::string(3000, 'l')}}));
  test::writeFile(game_ / "cvlclient", "from an earlier install");
  {
    StagedExtraction staged(extractor_, wide(dir_ / "a.7z"));
    staged.stage(wide(staging_));
    // Something stands where the last item goes.
    fs::create_directories(game_ / "late.bin/keep");
    const auto [message, code] = place(staged, game_);
    EXPECT_EQ(message, "Cannot delete output file " + game_.string() + "/late.bin");
    EXPECT_EQ(code, kErrorAbort);
  }
  std::map<std::string, std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(game_)) {
    if (entry.is_regular_file()) left[fs::relative(entry.path(), game_).generic_string()] = test::ReadFile(entry);
  }
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"data/a.bin", std::string(3000, 'a')}}))
      << "the earlier client went before the first item, the new one never came, no temporary stays";
  EXPECT_FALSE(fs::exists(staging_));

  removeTree(game_ / "late.bin");
  StagedExtraction staged(extractor_, wide(dir_ / "a.7z"));
  staged.stage(wide(staging_));
  ASSERT_EQ(place(staged, game_).first, "");
  EXPECT_EQ(test::ReadFile(game_ / "cvlclient"), "#!/bin/sh\n");
  EXPECT_EQ(test::ReadFile(game_ / "late.bin"), std::string(3000, 'l'));
}

TEST_F(StagedExtractionTest, ItemsOverProtectedPathsOrThroughLinksLeadingOutsideAreRefusedBeforeAnyMove) {
  // The launcher lives in the game folder: its program, its uninstaller and its data folder.
  const std::map<std::string, std::string> launcherFiles = {
      {"cvl_qx", "launcher"}, {"uninst", "uninstaller"}, {"cvl/7za.so", "plug-in"}};
  extractor_.setProtectedPaths({wide(game_ / "cvl_qx"), wide(game_ / "uninst"), wide(game_) + L"/./cvl"});
  const std::string ownFiles = "Cannot extract item over the launcher's own files: ";
  struct Case {
    std::wstring item;
    std::string message;  // before the item's name
  };
  std::vector<Case> cases = {
      {L"uninst", ownFiles}, {L"cvl/logs/new.txt", ownFiles}, {L".cvl-staging/readme.txt", ownFiles}};
  if (!test::kWindows) {  // MinGW's std::filesystem makes no symbolic links, nor does Wine
    cases.push_back({L"data-link/7za.so", ownFiles});
    cases.push_back({L"outside-link/level.dat", "Cannot extract item outside the output folder: "});
  }
  fs::create_directories(dir_ / "outside");
  for (const auto& c : cases) {
    const std::string item = platform::WideToUtf8(c.item);
    SCOPED_TRACE(item);
    removeTree(game_);
    for (const auto& [name, bytes] : launcherFiles) test::writeFile(game_ / name, bytes);
    if (!test::kWindows) {
      fs::create_symlink("cvl", game_ / "data-link");
      fs::create_symlink(dir_ / "outside", game_ / "outside-link");
    }
    const auto before = snapshot(game_);
    test::writeFile(dir_ / "evil.7z", test::sevenZipArchive({{L"readme.txt", "ok"}, {c.item, "evil"}}));
    StagedExtraction staged(extractor_, wide(dir_ / "evil.7z"));
    staged.stage(wide(staging_));
    const auto [message, code] = place(staged, game_);
    // The Windows plug-in names the item with '\' between folders.
    EXPECT_EQ(message, c.message + fs::path(item).make_preferred().string());
    EXPECT_EQ(code, kErrorAbort);
    EXPECT_EQ(snapshot(game_), before) << "not even the harmless item moved";
    EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
  }
}

// Root writes wherever it likes: this runs as a user without privileges.
TEST_F(StagedExtractionTest, ReadOnlyFoldersAreOpenedForTheMovesAndGetTheirModesBack) {
  // Both releases hold ro/ and ro/deeper/ with mode 0555 and ro/locked.ini with 0444; the first
  // has ro/deeper/level.dat, the second adds ro/deeper/new.dat and says "second" in each file.
  const auto run = test::asUnprivilegedUser(dir_.path(), [&] {
    std::string result;
    for (const char* name : {"read-only-first.7z", "read-only-second.7z"}) {
      try {
        StagedExtraction staged(extractor_, wide(test::archive(name)));
        staged.stage(wide(staging_));
        staged.place(wide(game_));
      } catch (const ArcException& e) {
        result += e.what();
      }
      // The game folder itself read-only too: the staging folder is made in it all the same.
      fs::permissions(game_, fs::perms(0555));
      result += "|";
    }
    return result;
  });
  if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
  ASSERT_EQ(run.result, "||");
  for (const char* name : {"ro/deeper/level.dat", "ro/deeper/new.dat", "ro/locked.ini"}) {
    EXPECT_EQ(test::ReadFile(game_ / name), "second") << name;
  }
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_EQ(fs::status(game_ / "ro/locked.ini").permissions(), test::shownPermissions(fs::perms(0444)));
  EXPECT_EQ(fs::status(game_ / "ro/deeper").permissions(), test::shownPermissions(fs::perms(0555), true));
  EXPECT_EQ(fs::status(game_ / "ro").permissions(), test::shownPermissions(fs::perms(0555), true));
  EXPECT_EQ(fs::status(game_).permissions(), test::shownPermissions(fs::perms(0555), true));
}

// An archive's bytes where the reads of one range wait until a read has reached another: one
// folder's decoder is held while a later one decodes.
class GatedSource : public ByteSource {
 public:
  GatedSource(std::string bytes, UInt64 gateStart, UInt64 gateEnd, UInt64 opensAt)
      : bytes_(std::move(bytes)), gateStart_(gateStart), gateEnd_(gateEnd), opensAt_(opensAt) {}

  UInt64 size() const override { return bytes_.size(); }
  HRESULT readAt(UInt64 offset, void* data, UInt32 size, UInt32* processed) override {
    std::unique_lock lock(mutex_);
    if (offset <= opensAt_ && opensAt_ < offset + size) {
      open_ = true;
      opened_.notify_all();
    }
    if (offset >= gateStart_ && offset < gateEnd_) {
      opened_.wait_for(lock, testing_support::kEventLimit, [&] { return open_; });
    }
    const auto count = static_cast<UInt32>(std::min<UInt64>(size, bytes_.size() - offset));
    std::memcpy(data, bytes_.data() + offset, count);
    *processed = count;
    return kResultOk;
  }
  std::wstring lastError() const override { return L""; }

 private:
  const std::string bytes_;
  const UInt64 gateStart_, gateEnd_, opensAt_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Two stored files, a folder each: the second's bytes are damaged, and fail their checksum while
// the first one's decoder waits for its bytes. The failure is the checksum's, and the game folder
// is as it was.
TEST_F(StagedExtractionTest, AChecksumFailureInOneFolderWhileAnotherDecodesLeavesTheGameFolderAlone) {
  std::string bytes = test::ReadFile(test::archive("stored.7z"));  // a.bin: 4000 'A', b.bin: 4000 'B'
  const std::size_t a = bytes.find(std::string(4000, 'A'));
  const std::size_t b = bytes.find(std::string(4000, 'B'));
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  bytes[b + 2000] = 'X';
  test::writeFile(game_ / "a.bin", "from an earlier install");
  test::writeFile(game_ / "saves/slot1.sav", "progress");
  const auto before = snapshot(game_);
  GatedSource source(bytes, a, a + 4000, b + 3999);
  StagedExtraction staged(extractor_, source, L"stored.7z");
  staged.setDecodeLimits({2, UInt64{1} << 30});
  ASSERT_EQ(staged.folderCount(), 2u);
  try {
    staged.stage(wide(staging_));
    ADD_FAILURE() << "staged a damaged file";
  } catch (const ArcException& e) {
    EXPECT_STREQ(e.what(), "CRC Failed");
  }
  EXPECT_EQ(staged.peakDecoders(), 2u);
  EXPECT_FALSE(fs::exists(staging_));
  EXPECT_EQ(place(staged, game_).first, "Nothing is staged to be put in place");
  EXPECT_EQ(snapshot(game_), before);
}

// The first folder fails its checksum while the second's decoder waits for bytes that have not
// come: the failure ends the unpacking at once, not when the download brings them.
TEST_F(StagedExtractionTest, AFailedFolderEndsTheWaitOfADecoderForLaterBytes) {
  std::string bytes = test::ReadFile(test::archive("stored.7z"));  // a.bin: 4000 'A', b.bin: 4000 'B'
  const std::size_t a = bytes.find(std::string(4000, 'A'));
  const std::size_t b = bytes.find(std::string(4000, 'B'));
  ASSERT_LT(a + 4000, b + 1);
  bytes[a + 2000] = 'X';
  ArrivingSource source(bytes);
  StagedExtraction staged(extractor_, source, L"stored.7z");
  staged.setDecodeLimits({2, UInt64{1} << 30});
  ASSERT_EQ(staged.folderCount(), 2u);
  source.release(a + 1000);
  auto staging = std::async(std::launch::async, [&]() -> std::string {
    try {
      staged.stage(wide(staging_));
      return "";
    } catch (const ArcException& e) {
      return e.what();
    }
  });
  // The first folder's decoder is held in its bytes while the second's waits for its turn.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return source.awaiting() == 1; }));
  source.release(b);
  const bool ended = staging.wait_for(testing_support::kEventLimit) == std::future_status::ready;
  source.release(bytes.size());  // lets a held decoder go, should the failure not have ended it
  EXPECT_TRUE(ended) << "the failure waited for the second folder's bytes";
  EXPECT_EQ(staging.get(), "CRC Failed");
  EXPECT_FALSE(fs::exists(staging_));
}

// A folder per item, the hostile one last: refused before any item reaches the game folder, from
// the staging (a name leading outside) or from the check of every place before the first move (a
// name over the launcher's files).
TEST_F(StagedExtractionTest, AHostileNameInALateFolderRefusesThePackageBeforeAnyItemMoves) {
  extractor_.setProtectedPaths({wide(game_ / "uninst")});
  const struct {
    std::wstring item;
    std::string message;  // before the item's name
  } cases[] = {
      {L"../evil.txt", "Cannot extract item outside the output folder: "},
      {L"uninst", "Cannot extract item over the launcher's own files: "},
  };
  for (const auto& c : cases) {
    const std::string item = platform::WideToUtf8(c.item);
    SCOPED_TRACE(item);
    removeTree(game_);
    test::writeFile(game_ / "uninst", "uninstaller");
    test::writeFile(game_ / "readme.txt", "from an earlier install");
    const auto before = snapshot(game_);
    std::vector<test::DeclaredItem> items;
    items.reserve(8);
    for (int i = 0; i < 6; ++i)
      items.push_back({L"data/" + std::to_wstring(i) + L".bin", std::string(5000, 'a'), 5000});
    items.push_back({L"readme.txt", "new", 3});
    items.push_back({c.item, "evil", 4});
    test::writeFile(dir_ / "late.7z", test::sevenZipArchiveDeclaring(items));
    std::string message;
    try {
      StagedExtraction staged(extractor_, wide(dir_ / "late.7z"));
      staged.setDecodeLimits({2, UInt64{1} << 30});
      ASSERT_EQ(staged.folderCount(), items.size());
      staged.stage(wide(staging_));
      staged.place(wide(game_));
    } catch (const ArcException& e) {
      message = e.what();
    }
    // The Windows plug-in names the item with '\' between folders.
    EXPECT_EQ(message, c.message + fs::path(item).make_preferred().string());
    EXPECT_EQ(snapshot(game_), before) << "not even the harmless items moved";
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  }
}

// Folders whose decoders together would pass the memory budget decode fewer at once; from a file
// as from a source, the tree is the package's.
TEST_F(StagedExtractionTest, TheMemoryBudgetBoundsTheFoldersDecodedAtOnce) {
  const fs::path src = test::archive("streamed");
  const struct {
    const char* what;
    DecodeLimits limits;
    unsigned most;
  } cases[] = {
      {"a budget below one folder's dictionary", {4, 1}, 1},
      {"room for all", {4, UInt64{1} << 30}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    removeTree(game_);
    StagedExtraction staged(extractor_, wide(test::archive("streamed-files.7z")));
    staged.setDecodeLimits(c.limits);
    staged.stage(wide(staging_));
    EXPECT_GE(staged.peakDecoders(), 1u);
    EXPECT_LE(staged.peakDecoders(), c.most);
    ASSERT_EQ(place(staged, game_).first, "");
    test::expectSameTree(unpackedFrom(src), snapshot(game_));
  }
}

TEST_F(StagedExtractionTest, ALeftoverStagingFolderIsReplacedAndDiscardRemovesTheStagedItems) {
  test::writeFile(staging_ / "stale/old.bin", "from an interrupted run");
  fs::permissions(staging_ / "stale", fs::perms(0555));
  {
    StagedExtraction staged(extractor_, wide(test::archive("hooks.7z")));  // one.txt, sub/two.txt
    staged.stage(wide(staging_));
    EXPECT_FALSE(fs::exists(staging_ / "stale"));
    EXPECT_EQ(test::ReadFile(staging_ / "sub/two.txt"), std::string(2000, '2'));
    staged.discard();
    EXPECT_FALSE(fs::exists(staging_));
    staged.stage(wide(staging_));
  }
  EXPECT_FALSE(fs::exists(staging_)) << "the destructor discards";
  EXPECT_TRUE(fs::is_empty(game_));
}

// The plug-in's rules for an input stream, over a source.
TEST(SourceInStream, SeeksAndReadsAsAFileDoes) {
  ArrivingSource source(test::ReadFile(test::archive("sub-file.7z")));
  source.release(source.bodyEnd());
  const auto stream = util::ComPtr<CSourceInStream>::share(new CSourceInStream(source));
  UInt64 position = 0;
  EXPECT_EQ(stream->Seek(-1, 0, &position), kErrorInvalidFunction) << "before the start";
  EXPECT_EQ(stream->Seek(INT64_MIN, 1, &position), kErrorInvalidFunction);
  EXPECT_EQ(stream->Seek(0, 3, &position), kErrorInvalidFunction) << "no such origin";
  EXPECT_EQ(stream->Seek(10, 2, &position), kResultOk) << "past the end";
  EXPECT_EQ(position, source.size() + 10);
  char buffer[64];
  UInt32 count = 99;
  EXPECT_EQ(stream->Read(buffer, sizeof buffer, &count), kResultOk);
  EXPECT_EQ(count, 0u) << "nothing past the end";
  EXPECT_EQ(stream->Seek(-2, 2, nullptr), kResultOk);
  EXPECT_EQ(stream->Read(buffer, sizeof buffer, &count), kResultOk);
  EXPECT_EQ(count, 2u);
  UInt64 size = 0;
  EXPECT_EQ(stream->GetSize(&size), kResultOk);
  EXPECT_EQ(size, source.size());
  EXPECT_EQ(stream->failureCode(), kResultOk);

  // Bytes that are not an archive: opened from a stream, the archive is named by its display name.
  SevenZipLibrary library(wide(CVL_TEST_PLUGIN));
  const ArcExtractor extractor(library, kFormatSevenZip);
  ArrivingSource text(std::string(64, '\0') + "plain text, long enough to be asked for the headers");
  try {
    const ArcInputArchive archive(extractor, util::ComPtr<CSourceInStream>::share(new CSourceInStream(text)).get(),
                                  L"package.7z");
    ADD_FAILURE() << "opened text as an archive";
  } catch (const ArcException& e) {
    EXPECT_STREQ(e.what(), "Cannot open archive 'package.7z'");
    EXPECT_EQ(e.errorCode(), 110);
  }
}

}  // namespace
}  // namespace arc7z
