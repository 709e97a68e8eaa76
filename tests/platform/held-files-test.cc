// Renames and removals that another program holds up: which of the system's failures are tried
// again, and how the tries are spaced and ended.
#include "platform/held-files.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cerrno>
#include <chrono>

#include "platform/error.h"

namespace {

using namespace std::chrono_literals;

struct Failure {
  const char* name;
  int code;
  bool held;
};

#if defined(_WIN32)
const Failure kFailures[] = {
    {"sharing violation", ERROR_SHARING_VIOLATION, true},  {"lock violation", ERROR_LOCK_VIOLATION, true},
    {"access denied", ERROR_ACCESS_DENIED, true},          {"file not found", ERROR_FILE_NOT_FOUND, false},
    {"path not found", ERROR_PATH_NOT_FOUND, false},       {"disk full", ERROR_DISK_FULL, false},
    {"handle disk full", ERROR_HANDLE_DISK_FULL, false},   {"invalid name", ERROR_INVALID_NAME, false},
    {"name too long", ERROR_FILENAME_EXCED_RANGE, false},  {"file exists", ERROR_FILE_EXISTS, false},
    {"already exists", ERROR_ALREADY_EXISTS, false},       {"folder not empty", ERROR_DIR_NOT_EMPTY, false},
    {"not the same device", ERROR_NOT_SAME_DEVICE, false}, {"write protected", ERROR_WRITE_PROTECT, false},
};
#else
const Failure kFailures[] = {
    {"EBUSY", EBUSY, true},
    {"ETXTBSY", ETXTBSY, true},
    {"ENOENT", ENOENT, false},
    {"ENOSPC", ENOSPC, false},
    {"EDQUOT", EDQUOT, false},
    {"EACCES", EACCES, false},
    {"EPERM", EPERM, false},
    {"EEXIST", EEXIST, false},
    {"ENOTEMPTY", ENOTEMPTY, false},
    {"EINVAL", EINVAL, false},
    {"ENAMETOOLONG", ENAMETOOLONG, false},
    {"EXDEV", EXDEV, false},
    {"EROFS", EROFS, false},
    {"EISDIR", EISDIR, false},
    {"ENOTDIR", ENOTDIR, false},
    {"ELOOP", ELOOP, false},
    {"EIO", EIO, false},
};
#endif

// A step that fails with `code` for its first `failures` tries and then succeeds, counting them.
struct Step {
  int code;
  int failures;
  int tries = 0;
  bool operator()() {
    if (++tries > failures) return true;
    platform::SetLastSystemErrorCode(code);
    return false;
  }
};

TEST(HeldFiles, OnlyAFileInUseIsTriedAgainAndAnyOtherFailureEndsAtOnce) {
  for (const Failure& f : kFailures) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(platform::IsHeldByAnotherProgram(f.code), f.held);
    Step step{f.code, 3};
    const bool done = platform::RetryWhileHeld(std::ref(step), {.limit = 10s, .firstPause = 1ms, .longestPause = 2ms});
    EXPECT_EQ(done, f.held) << "a hold that passes is waited for";
    EXPECT_EQ(step.tries, f.held ? 4 : 1);
    if (!f.held) {
      EXPECT_EQ(platform::LastSystemErrorCode(), f.code) << "the failure's own error stays";
    }
  }
}

TEST(HeldFiles, AHoldPastTheLimitFailsAfterItWithTheSystemsErrorAndPausesThatGrow) {
  const int held = kFailures[0].code;
  Step step{held, 1'000'000};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::RetryWhileHeld(std::ref(step), {.limit = 200ms, .firstPause = 10ms, .longestPause = 40ms}));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(platform::LastSystemErrorCode(), held);
  EXPECT_GE(took, 190ms);  // Windows sleeps in whole milliseconds, rounded down
  EXPECT_LT(took, 5s);
  // Pauses of 10, 20, 40, 40, 40, 40 ms and the rest to the limit: eight tries at most, however
  // slow the machine; pauses that did not grow would make twenty.
  EXPECT_GE(step.tries, 2);
  EXPECT_LE(step.tries, 8);
}

}  // namespace
