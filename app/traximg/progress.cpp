#include "app/traximg/progress.h"

#include <cstdio>
#include <string>

namespace trax {

void WriteProgressLine(Console& console, bool terminal, std::string_view text) {
  // One write a line: a rescue writes one per track side.
  if (terminal) {
    // Cleared to the line's end, so a shorter line leaves nothing behind.
    console.WriteText("\r" + std::string(text) + "\x1b[K");
  } else {
    console.WriteText(std::string(text) + "\n");
  }
}

std::string Elapsed(uint32_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  }
  return text;
}

Stopwatch::Stopwatch(Clock& clock) : clock_(clock), start_(clock.MonotonicHundredths()) {}

uint32_t Stopwatch::Seconds() const { return Hundredths() / 100; }

uint32_t Stopwatch::Hundredths() const {
  return static_cast<uint32_t>(clock_.MonotonicHundredths() - start_);
}

}  // namespace trax
