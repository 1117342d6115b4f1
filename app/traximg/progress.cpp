#include "app/traximg/progress.h"

#include <cstdio>

namespace trax {

namespace {

uint32_t SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600u + t.minute * 60u + t.second; }

}  // namespace

void WriteProgressLine(Console& console, bool terminal, std::string_view text) {
  if (terminal) {
    // Cleared to the line's end, so a shorter line leaves nothing behind.
    console.WriteText("\r");
    console.WriteText(text);
    console.WriteText("\x1b[K");
  } else {
    console.WriteText(text);
    console.WriteText("\n");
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

namespace {

constexpr uint32_t kHundredthsOfDay = 8640000;

uint32_t HundredthsOfDay(const TimeOfDay& t) { return SecondsOfDay(t) * 100 + t.hundredths; }

}  // namespace

Stopwatch::Stopwatch(Clock& clock) : clock_(clock), start_(HundredthsOfDay(clock.Time())) {}

uint32_t Stopwatch::Seconds() const { return Hundredths() / 100; }

uint32_t Stopwatch::Hundredths() const {
  const uint32_t now = HundredthsOfDay(clock_.Time());
  return (now + kHundredthsOfDay - start_) % kHundredthsOfDay;  // across midnight too
}

}  // namespace trax
