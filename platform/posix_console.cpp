/*
 * Writes text and names unchanged to descriptor 1 and skips one input line on descriptor 0,
 * without buffering.
 */
#include "platform/posix_console.h"

#include <unistd.h>

namespace trax {

PosixConsole::PosixConsole() = default;

void PosixConsole::WriteText(std::string_view utf8_text) { WriteAll(utf8_text); }
void PosixConsole::WriteName(std::string_view bytes) { WriteAll(bytes); }

// Reads single bytes so that nothing behind the newline is consumed; end of input also ends it.
void PosixConsole::ReadLine() {
  char c = 0;
  while (read(0, &c, 1) == 1 && c != '\n') {
  }
}

void PosixConsole::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only a part, so the loop goes on with the rest.
    ssize_t n = write(1, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace trax
