// Which connection fetches which bytes of a body, and how much of its start has arrived whole.
#include "install/body-plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using install::BodyPlan;
using install::ByteSpan;

// Pieces written in any order count only once the start before them is there.
TEST(BodyPlan, OnlyTheWholeStartHasArrived) {
  const struct {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writes;
    std::uint64_t contiguous;
  } kCases[] = {
      {"in order", {{10, 20}, {20, 40}}, 40},
      {"a gap", {{10, 20}, {30, 40}}, 20},
      {"the gap filled last", {{30, 40}, {50, 60}, {40, 50}, {10, 30}}, 60},
      {"pieces that meet ahead, then the start", {{40, 50}, {30, 40}, {10, 30}}, 50},
      {"written again", {{10, 20}, {10, 20}, {15, 25}}, 25},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    BodyPlan plan(10, 100, 10);
    for (const auto& [first, end] : c.writes) plan.Wrote(first, end);
    EXPECT_EQ(plan.Contiguous(), c.contiguous);
  }
}

TEST(BodyPlan, PiecesGoPastEveryClaimAndWhatComesBackIsTakenFirst) {
  BodyPlan plan(0, 100, 30);
  EXPECT_EQ(plan.StreamMayReach(10), 10u);
  EXPECT_EQ(plan.Claim(), (ByteSpan{30, 60}));
  EXPECT_EQ(plan.StreamMayReach(40), 30u) << "the stream went into a piece another connection has";
  EXPECT_EQ(plan.Claim(), (ByteSpan{60, 90}));
  plan.GiveBack({45, 60});
  EXPECT_EQ(plan.Claim(), (ByteSpan{45, 60}));
  EXPECT_EQ(plan.Claim(true), (ByteSpan{90, 100}));
  EXPECT_FALSE(plan.Claim());
  EXPECT_FALSE(plan.HasWork());
}

// A piece given back just where the stream is goes on with it, so that a refused second
// connection costs the stream no request.
TEST(BodyPlan, TheStreamTakesOnAPieceGivenBackWhereItIs) {
  BodyPlan plan(0, 100, 30);
  const auto piece = plan.Claim();
  ASSERT_EQ(piece, (ByteSpan{30, 60}));
  plan.GiveBack(*piece);
  EXPECT_EQ(plan.StreamMayReach(100), 100u);
  EXPECT_FALSE(plan.Claim());
  plan.StreamStopped(70);
  EXPECT_EQ(plan.Claim(), (ByteSpan{70, 100})) << "what the stream claimed and did not fetch comes back";
}

}  // namespace
