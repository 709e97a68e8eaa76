#include "install/resume-record.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"
#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;

class ResumeRecordTest : public ::testing::Test {
 protected:
  testing_support::TempDir folder_;
  const std::string package_ = (folder_.path() / "game.7z").string();
};

TEST_F(ResumeRecordTest, KeepsWhatItWasGivenBesideThePackage) {
  const ResumeRecord record{"http://cdn.test/游戏/game.7z?v=2 x", "\"etag with spaces\"", 1'234'567'890'123};
  ASSERT_TRUE(WriteResumeRecord(package_, record));
  EXPECT_EQ(ResumeRecordPath(package_), package_ + ".resume");
  EXPECT_EQ(ReadResumeRecord(package_), record);
  RemoveResumeRecord(package_);
  EXPECT_FALSE(ReadResumeRecord(package_));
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

TEST_F(ResumeRecordTest, AnythingButAWholeRecordIsNone) {
  for (const char* text : {"", "url http://h/p\nvalidator v\n", "url http://h/p\nvalidator v\ntotal 12x\n",
                           "url http://h/p\nvalidator v\ntotal 12\nmore\n", "validator v\nurl http://h/p\ntotal 12\n",
                           "url http://h/p\nvalidator v\ntotal 12"}) {
    testing_support::WriteFile(ResumeRecordPath(package_), text);
    EXPECT_FALSE(ReadResumeRecord(package_)) << text;
  }
}

}  // namespace
