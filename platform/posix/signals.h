#pragma once

namespace trax {

// Ignores SIGPIPE and SIGXFSZ (so a closed pipe and a file-size limit come
// back as errors of the call) and makes SIGINT end the process at once with
// exit status 255.
void InstallSignalHandling();

}  // namespace trax
