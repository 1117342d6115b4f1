#pragma once

// What the tests of traximg's commands share: the program run in-process on
// fakes that record the open codes asked for, and a disk with a root
// directory of every kind of entry.

#include <cstdint>
#include <string>
#include <vector>

#include "app/traximg/disk_content.h"
#include "app/traximg/traximg.h"
#include "platform/heap.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_disk_drives.h"
#include "support/fake_file_system.h"
#include "text/json.h"

namespace trax::testing {

// The fake file system that also keeps every open code it was asked for.
class RecordingFileSystem : public FakeFileSystem {
 public:
  OpenResult Open(const std::string& name, uint16_t open_code) override;
  struct Opened {
    std::string name;
    uint16_t code;
    bool operator==(const Opened&) const = default;
  };
  std::vector<Opened> opened;
};

struct Traximg {
  // The exit value the program ended with, -1 if it returned.
  int Run(const std::vector<std::string>& arguments);
  RecordingFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  FakeDiskDrives drives;
  Platform platform{files, console, clock, heap, drives};
};

// A 720 KB disk whose root directory holds a few entries of every kind, and
// the listing `info` gives of it.
std::vector<uint8_t> DiskWithEntries();
extern const char kRootListing[];

// The checksums of a disk's bytes, by the hasher whose tests pin it down.
ContentChecksums SumsOf(const std::vector<uint8_t>& disk);

// The JSON line of one image, parsed (a failed test and null if it is none).
json::Value JsonOf(const std::string& line);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace trax::testing
