#pragma once

#include "platform/interrupts.h"

namespace trax {

// Ignores SIGPIPE and SIGXFSZ (so a closed pipe and a file-size limit come
// back as errors of the call) and makes SIGINT end the process at once with
// exit status 255.
void InstallSignalHandling();

// SIGINT, SIGTERM and SIGHUP as the Interrupts seam: Hold makes the first
// of them wait for Pending, a second one ends the process at once (255).
class PosixInterrupts : public Interrupts {
 public:
  void Hold() override;
  Interruption Pending() override;
};

}  // namespace trax
