#include "platform/posix/signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace trax {

namespace {
extern "C" void OnInterrupt(int) { _exit(255); }

volatile sig_atomic_t held_signal = 0;

extern "C" void OnHeldInterrupt(int signal_number) {
  if (held_signal != 0) _exit(255);
  held_signal = signal_number;
}
}  // namespace

void PosixInterrupts::Hold() {
  struct sigaction action {};
  action.sa_handler = OnHeldInterrupt;
  action.sa_flags = SA_RESTART;  // the transfer under way finishes
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
}

Interruption PosixInterrupts::Pending() {
  const int signal_number = held_signal;
  if (signal_number == 0) return Interruption::kNone;
  return signal_number == SIGHUP ? Interruption::kHangUp : Interruption::kInterrupt;
}

void InstallSignalHandling() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace trax
