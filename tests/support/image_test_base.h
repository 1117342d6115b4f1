#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/disk_image.h"
#include "platform/posix/file_system.h"
#include "support/fake_clock.h"
#include "support/image_fixture.h"
#include "support/temp_dir.h"

namespace trax::testing {

// Real files in a folder of their own, a heap that can refuse chosen takes.
class ImageTest : public ::testing::Test {
 protected:
  // Writes the image file and opens it as the program does.
  std::unique_ptr<DiskImageDir> OpenBytes(const std::vector<uint8_t>& bytes,
                                          uint16_t mode = kOpenRead) {
    WriteFileBytes(path, bytes);
    return Open(mode);
  }
  std::unique_ptr<DiskImageDir> Open(uint16_t mode = kOpenRead) {
    auto image = std::make_unique<DiskImageDir>(files, heap, clock);
    uint16_t size_kb = 1440;
    image->Init(path, mode, size_kb);
    return image;
  }
  std::vector<uint8_t> FileNow() const { return ReadFileBytes(path); }

  TempDir dir;
  std::string path = dir.File("disk.img");
  PosixFileSystem files;
  ScriptedHeap heap;
  FakeClock clock;
  const int32_t heap_free_at_start = heap.TotalFree();
};

}  // namespace trax::testing
