#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"

namespace trax {

// A progress line: on a terminal rewritten in place (carriage return, the
// text, cleared to the line's end, no line end), else a line of its own.
void WriteProgressLine(Console& console, bool terminal, std::string_view text);

// "m:ss" (or "h:mm:ss") of a number of seconds.
std::string Elapsed(uint32_t seconds);

// Time since it was made, by the clock that only goes forward: for elapsed
// times and how often to save.
class Stopwatch {
 public:
  explicit Stopwatch(Clock& clock);
  uint32_t Seconds() const;
  uint32_t Hundredths() const;

 private:
  Clock& clock_;
  uint64_t start_;
};

}  // namespace trax
