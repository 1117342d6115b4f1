#pragma once

#include "platform/clock.h"

namespace trax {

// Local time of day and date from the system clock.
class PosixClock : public Clock {
 public:
  TimeOfDay Time() override;
  CalendarDate Date() override;
};

}  // namespace trax
