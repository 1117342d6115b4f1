#include "app/traximg/progress.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace trax::testing {
namespace {

// The time of day as set by hand, the forward clock apart from it.
class SettableClock : public FakeClock {
 public:
  uint64_t MonotonicHundredths() override { return forward; }
  uint64_t forward = 5000;
};

// Elapsed times and save cadences follow the clock that only goes forward:
// setting the time of day back (or midnight) neither stops nor wraps them.
TEST(StopwatchTest, CountsByTheForwardClockNotTheTimeOfDay) {
  SettableClock clock;
  clock.time = {0, 0, 30, 0};
  const Stopwatch stopwatch(clock);
  clock.time = {23, 0, 0, 0};  // set back an hour past midnight
  clock.forward += 250;
  EXPECT_EQ(stopwatch.Hundredths(), 250u);
  EXPECT_EQ(stopwatch.Seconds(), 2u);
  clock.forward += 3600 * 100;
  EXPECT_EQ(stopwatch.Seconds(), 3602u);
  EXPECT_EQ(Elapsed(stopwatch.Seconds()), "1:00:02");
}

}  // namespace
}  // namespace trax::testing
