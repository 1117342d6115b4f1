#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/drive_device.h"
#include "platform/file_system.h"
#include "platform/heap.h"
#include "platform/interrupts.h"

namespace trax {

// The seams the program runs on, built once in main (or by a test) and
// handed down; nothing below reaches a global.
struct Platform {
  FileSystem& files;
  Console& console;
  Clock& clock;
  Heap& heap;
  DriveSet& drives;
  // Requests to stop; none where the platform has no such thing (tests
  // that do not ask for it).
  Interrupts* interrupts = nullptr;
};

}  // namespace trax
