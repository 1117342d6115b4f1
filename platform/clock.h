#pragma once

#include <cstdint>

namespace trax {

struct TimeOfDay {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

struct CalendarDate {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  bool operator==(const CalendarDate&) const = default;
};

// The clock seam: local time of day and date, as DOS reported them; the
// time in UTC for records that outlive the machine's time zone; a clock
// that only goes forward, for elapsed times and how often to do something
// (the time of day jumps when it is set or at midnight); and a pause, for
// commands that wait for something outside (a disk put in).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Time() = 0;
  virtual CalendarDate Date() = 0;
  // Seconds since 1970-01-01T00:00:00Z.
  virtual int64_t UtcSeconds() = 0;
  // Hundredths of a second since some start of its own; never goes back.
  virtual uint64_t MonotonicHundredths() = 0;
  virtual void Pause(uint32_t milliseconds) = 0;
};

}  // namespace trax
