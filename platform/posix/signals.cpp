#include "platform/posix/signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace trax {

namespace {
// Looked at once, at the start: a handler may not ask the system much.
volatile sig_atomic_t output_is_terminal = 0;

// The shell's prompt then starts on a line of its own, not behind "^C" or
// a progress line.
[[noreturn]] void EndInterrupted() {
  if (output_is_terminal != 0) {
    const ssize_t written = write(STDOUT_FILENO, "\r\n", 2);
    static_cast<void>(written);
  }
  _exit(255);
}

extern "C" void OnInterrupt(int) { EndInterrupted(); }

volatile sig_atomic_t held_signal = 0;

extern "C" void OnHeldInterrupt(int signal_number) {
  if (held_signal != 0) EndInterrupted();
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
  output_is_terminal = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace trax
