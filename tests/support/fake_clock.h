#pragma once

#include "platform/clock.h"

namespace trax::testing {

// A clock that reads the time and date it was given; the time moves on by
// `advance_seconds` after each reading (0: it stands still).
class FakeClock : public Clock {
 public:
  FakeClock() = default;
  FakeClock(TimeOfDay t, CalendarDate d) : time(t), date(d) {}
  TimeOfDay Time() override {
    ++time_reads;
    const TimeOfDay now = time;
    if (advance_seconds != 0) {
      uint32_t s = (uint32_t{time.hour} * 3600u + uint32_t{time.minute} * 60u + time.second +
                    advance_seconds) %
                   86400u;
      time.hour = static_cast<uint8_t>(s / 3600);
      time.minute = static_cast<uint8_t>(s / 60 % 60);
      time.second = static_cast<uint8_t>(s % 60);
    }
    return now;
  }
  CalendarDate Date() override {
    ++date_reads;
    return date;
  }
  int64_t UtcSeconds() override { return utc_seconds; }
  // Goes on with the time of day as it is read (and moves it on as a
  // reading does), over midnight too.
  uint64_t MonotonicHundredths() override {
    const TimeOfDay t = Time();
    const uint64_t of_day =
        (uint64_t{t.hour} * 3600 + uint64_t{t.minute} * 60 + t.second) * 100 + t.hundredths;
    if (of_day < last_of_day_) ++days_;
    last_of_day_ = of_day;
    return days_ * 8640000 + of_day;
  }
  // Waiting moves the clock on instead of taking time.
  void Pause(uint32_t milliseconds) override {
    paused_ms += milliseconds;
    utc_seconds += milliseconds / 1000;
  }

  TimeOfDay time{12, 34, 56, 78};
  CalendarDate date{2026, 12, 22};
  int time_reads = 0;
  uint32_t advance_seconds = 0;  // how far the time moves on after each reading
  int date_reads = 0;
  int64_t utc_seconds = 1798288496;  // 2026-12-26T12:34:56Z
  uint64_t paused_ms = 0;

 private:
  uint64_t last_of_day_ = 0;
  uint64_t days_ = 0;
};

}  // namespace trax::testing
