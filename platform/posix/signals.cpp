#include "platform/posix/signals.h"

#include <signal.h>
#include <unistd.h>

namespace trax {

namespace {
extern "C" void OnInterrupt(int) { _exit(255); }
}  // namespace

void InstallSignalHandling() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace trax
