/*
 * Resolves a string table entry: an environment variable named after the id wins, else the build's
 * fixed text for the four known ids, else empty. URL lengths are checked at compile time.
 */
#include "res/strings.h"

#include <cstdlib>

#include "res/string-table.h"

namespace res {

namespace {

constexpr char kLoginUrl[] = CVL_STRING_148;
constexpr char kStatsUrl[] = CVL_STRING_154;
constexpr char kConfigUrl[] = CVL_STRING_155;

// The Windows string table is read into buffers of 100 characters: a longer entry would be cut.
constexpr std::size_t kMaxLength = 99;
// sizeof counts the terminating zero, hence the minus one.
static_assert(sizeof kLoginUrl - 1 <= kMaxLength, "CVL_LOGIN_HOST and CVL_GAME_HOST make string 148 too long");
static_assert(sizeof kStatsUrl - 1 <= kMaxLength, "CVL_GAME_HOST makes string 154 too long");
static_assert(sizeof kConfigUrl - 1 <= kMaxLength, "CVL_RESOURCE_HOST makes string 155 too long");

}  // namespace

std::string StringTableEntry(int id) {
  const std::string variable = "CVL_STRING_" + std::to_string(id);
  // A variable that is set but empty still overrides, giving an empty entry.
  if (const char* override = std::getenv(variable.c_str())) return override;
  switch (id) {
    case IDS_LOGIN_URL: return kLoginUrl;
    case IDS_TITLE: return CVL_STRING_150;
    case IDS_STATS_URL: return kStatsUrl;
    case IDS_CONFIG_URL: return kConfigUrl;
    default: return {};
  }
}

}  // namespace res
