#include "platform/posix/clock.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace trax {

namespace {
std::tm LocalNow(long* micros) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  if (micros != nullptr) *micros = tv.tv_usec;
  std::tm local{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  return local;
}
}  // namespace

TimeOfDay PosixClock::Time() {
  long micros = 0;
  std::tm t = LocalNow(&micros);
  // A leap second (tm_sec 60) is shown as 59, as DOS never reported 60.
  return TimeOfDay{static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
                   static_cast<uint8_t>(t.tm_sec > 59 ? 59 : t.tm_sec),
                   static_cast<uint8_t>(micros / 10000)};
}

CalendarDate PosixClock::Date() {
  std::tm t = LocalNow(nullptr);
  // The year as it is; whoever packs it into a DOS date keeps it in range.
  // Before year 0 and after 65535 it is held at the ends of the field.
  const int year = std::clamp(t.tm_year + 1900, 0, 65535);
  return CalendarDate{static_cast<uint16_t>(year), static_cast<uint8_t>(t.tm_mon + 1),
                      static_cast<uint8_t>(t.tm_mday)};
}

int64_t PosixClock::UtcSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

uint64_t PosixClock::MonotonicHundredths() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 100 + static_cast<uint64_t>(now.tv_nsec) / 10000000;
}

void PosixClock::Pause(uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace trax
