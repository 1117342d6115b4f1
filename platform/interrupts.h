#pragma once

namespace trax {

enum class Interruption {
  kNone,
  kInterrupt,  // SIGINT (Ctrl-C) or SIGTERM: the user or the system asks the program to stop
  kHangUp,     // SIGHUP: the terminal is gone, nothing more is to be written to it
};

// The seam of the requests to stop. By default such a request ends the
// program at once (status 255). A long command that must leave its files in
// order first asks for them to be held: from then on the first request
// waits until the command looks at Pending between two steps, and a second
// one still ends the program at once.
class Interrupts {
 public:
  virtual ~Interrupts() = default;
  virtual void Hold() = 0;
  virtual Interruption Pending() = 0;
};

}  // namespace trax
