#pragma once

#include "platform/clock.h"

namespace trax::testing {

// A clock that always reads the time and date it was given.
class FakeClock : public Clock {
 public:
  FakeClock() = default;
  FakeClock(TimeOfDay t, CalendarDate d) : time(t), date(d) {}
  TimeOfDay Time() override {
    ++time_reads;
    return time;
  }
  CalendarDate Date() override {
    ++date_reads;
    return date;
  }

  TimeOfDay time{12, 34, 56, 78};
  CalendarDate date{2026, 12, 22};
  int time_reads = 0;
  int date_reads = 0;
};

}  // namespace trax::testing
