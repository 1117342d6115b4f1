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

// The clock seam: local time of day and date, as DOS reported them.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Time() = 0;
  virtual CalendarDate Date() = 0;
};

}  // namespace trax
