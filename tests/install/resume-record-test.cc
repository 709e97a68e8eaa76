#include "install/resume-record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#if !defined(_WIN32)
#include "install/pipe-deadline.h"
#endif
#include "support/files.h"
#include "support/temp-dir.h"
#include "support/wait.h"

namespace {

using install::ReadResumeRecord;
using install::ResumeRecordPath;
using install::WriteResumeRecord;

namespace fs = std::filesystem;

class ResumeRecordTest : public ::testing::Test {
 protected:
  testing_support::TempDir folder_;
  const std::string package_ = (folder_.path() / "game.7z").string();
};

TEST_F(ResumeRecordTest, KeepsWhatItWasGivenBesideThePackage) {
  const install::ResumeRecord record{"http://cdn.test/游戏/game.7z?v=2 x", "\"etag with spaces\"", 1'234'567'890'123,
                                     987'654'321};
  ASSERT_TRUE(WriteResumeRecord(package_, record));
  EXPECT_EQ(ResumeRecordPath(package_), package_ + ".resume");
  EXPECT_EQ(ReadResumeRecord(package_), record);
  install::RemoveResumeRecord(package_);
  EXPECT_FALSE(ReadResumeRecord(package_));
}

// After a power cut the file may be longer than what reached the disk, its end lost or zeros: only
// the part the record says was flushed is kept, and the file is cut down to it. A record without
// that count (an older launcher's) vouches for nothing.
TEST_F(ResumeRecordTest, OnlyTheFlushedPartIsKeptAndTheRestCutOff) {
  const struct {
    const char* what;
    std::string record;
    std::optional<std::uint64_t> kept;
    std::size_t fileSize = 60;
  } kCases[] = {
      {"all of it flushed", "url http://h/p\nvalidator \"v1\"\ntotal 100\nflushed 60\n", 60},
      {"a part flushed", "url http://h/p\nvalidator \"v1\"\ntotal 100\nflushed 25\n", 25},
      {"nothing flushed", "url http://h/p\nvalidator \"v1\"\ntotal 100\nflushed 0\n", std::nullopt},
      {"no count of it", "url http://h/p\nvalidator \"v1\"\ntotal 100\n", std::nullopt},
      {"another URL", "url http://h/q\nvalidator \"v1\"\ntotal 100\nflushed 60\n", std::nullopt},
      // Pieces fetched ahead of the contiguous start may reach the end of the file.
      {"pieces written ahead", "url http://h/p\nvalidator \"v1\"\ntotal 100\nflushed 40\n", 40, 100},
      {"the whole flushed", "url http://h/p\nvalidator \"v1\"\ntotal 100\nflushed 100\n", std::nullopt, 100},
      {"longer than the whole", "url http://h/p\nvalidator \"v1\"\ntotal 100\nflushed 40\n", std::nullopt, 101},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    testing_support::WriteFile(package_, std::string(c.fileSize, 'p'));
    testing_support::WriteFile(ResumeRecordPath(package_), c.record);
    const auto kept = install::FindKeptPart(package_, "http://h/p");
    EXPECT_EQ(kept ? std::optional<std::uint64_t>(kept->bytes) : std::nullopt, c.kept);
    if (c.kept) {
      EXPECT_EQ(fs::file_size(package_), *c.kept) << "the part past the flushed bytes is cut off";
    }
  }
}

// A value with a line end would let a server write a field of its choosing (or a header into the
// next request): such a record is not kept, and the one before it goes too.
TEST_F(ResumeRecordTest, RefusesControlCharactersAndLeavesNoRecord) {
  ASSERT_TRUE(WriteResumeRecord(package_, {"http://h/p", "\"v1\"", 10}));
  EXPECT_FALSE(WriteResumeRecord(package_, {"http://h/p", "\"v2\"\ntotal 1", 10}));
  EXPECT_FALSE(ReadResumeRecord(package_));
  EXPECT_FALSE(WriteResumeRecord(package_, {"http://h/p\r", "\"v2\"", 10}));
  EXPECT_FALSE(fs::exists(ResumeRecordPath(package_)));
}

// The validator goes back to the server as If-Range's value: up to a KiB of printable bytes is
// kept and read back; a record on disk holding more, or a byte that could end the header and
// begin another, is none.
TEST_F(ResumeRecordTest, OnlyAValidatorThatCanBeSentBackIsKeptOrRead) {
  const std::string longest = "\"" + std::string(install::kLongestValidator - 2, 'v') + "\"";
  ASSERT_TRUE(WriteResumeRecord(package_, {"http://h/p", longest, 10}));
  EXPECT_EQ(ReadResumeRecord(package_), (install::ResumeRecord{"http://h/p", longest, 10}));
  EXPECT_FALSE(WriteResumeRecord(package_, {"http://h/p", longest + "v", 10}));
  EXPECT_FALSE(fs::exists(ResumeRecordPath(package_)));
  EXPECT_FALSE(WriteResumeRecord(package_, {"http://h/p", "", 10}));

  for (const std::string& validator :
       {std::string("\"v1\"\rX-Injected: yes"), std::string("\"v1\"\0X", 6), std::string("\"v1\"\x01"),
        std::string("\"v1\"\x7F"), std::string("\"v1\"\t"), longest + "v", std::string()}) {
    SCOPED_TRACE(testing::PrintToString(validator));
    testing_support::WriteFile(ResumeRecordPath(package_), "url http://h/p\nvalidator " + validator + "\ntotal 10\n");
    EXPECT_FALSE(ReadResumeRecord(package_));
  }
}

#if !defined(_WIN32)
// A pipe at the record's place would hold a reader until some writer came; it is never opened,
// but removed, as is a link (to a pipe or to a record elsewhere), so that the next record can be
// written there. What a link leads to stays.
TEST_F(ResumeRecordTest, APipeOrALinkAtTheRecordIsRemovedWithoutAWait) {
  const fs::path record = ResumeRecordPath(package_);
  const fs::path pipe = folder_.path() / "pipe";
  const fs::path elsewhere = folder_.path() / "elsewhere.resume";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  testing_support::WriteFile(elsewhere.string(), "url http://h/p\nvalidator \"v1\"\ntotal 10\n");
  const struct {
    const char* name;
    std::function<void()> place;
  } kCases[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
      {"a link to a pipe", [&] { fs::create_symlink(pipe, record); }},
      {"a link to a record", [&] { fs::create_symlink(elsewhere, record); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.place();
    std::optional<install::ResumeRecord> read;
    EXPECT_TRUE(pipe_deadline::EndsWithin([&] { read = ReadResumeRecord(package_); }, testing_support::kEventLimit,
                                          {record, pipe}))
        << "the record's reader waited on a pipe";
    EXPECT_FALSE(read);
    EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
    ASSERT_TRUE(WriteResumeRecord(package_, {"http://h/p", "\"v2\"", 10}));
    EXPECT_EQ(ReadResumeRecord(package_), (install::ResumeRecord{"http://h/p", "\"v2\"", 10}));
    install::RemoveResumeRecord(package_);
  }
  EXPECT_TRUE(pipe_deadline::IsPipe(pipe));
  EXPECT_EQ(testing_support::ReadFile(elsewhere), "url http://h/p\nvalidator \"v1\"\ntotal 10\n");
}
#endif

TEST_F(ResumeRecordTest, AnythingButAWholeRecordIsNone) {
  for (const char* text : {"", "url http://h/p\nvalidator v\n", "url http://h/p\nvalidator v\ntotal 12x\n",
                           "url http://h/p\nvalidator v\ntotal 12\nmore\n", "validator v\nurl http://h/p\ntotal 12\n",
                           "url http://h/p\nvalidator v\ntotal 12"}) {
    testing_support::WriteFile(ResumeRecordPath(package_), text);
    EXPECT_FALSE(ReadResumeRecord(package_)) << text;
  }
}

}  // namespace
