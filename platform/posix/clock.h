#pragma once

#include "platform/clock.h"

namespace trax {

// Local time of day and date from the system clock.
class PosixClock : public Clock {
 public:
  TimeOfDay Time() override;
  CalendarDate Date() override;
  int64_t UtcSeconds() override;
  uint64_t MonotonicHundredths() override;
  void Pause(uint32_t milliseconds) override;
};

}  // namespace trax
