// libFuzzer target: an image file made of the fuzzer's bytes is opened as
// the copy opens it, for reading, and every track side is selected; then,
// if it could be opened, it is opened for writing, which converts a
// compressed image to raw and stores FATs and root directory at the end,
// and every side is selected again. Each buffer is a block of its own on the
// sanitizer's heap, so a transfer past any buffer's end is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/disk_image.h"
#include "support/fake_clock.h"
#include "support/fake_file_system.h"
#include "util/heap.h"

namespace {

class SeparateBlocksHeap : public trax::Heap {
 public:
  int32_t LargestFree() const override { return 1 << 20; }
  int32_t TotalFree() const override { return 1 << 20; }
  void* Take(uint16_t size) override { return new uint8_t[size]; }
  void Give(void* block, uint16_t) override { delete[] static_cast<uint8_t*>(block); }
};

// True when the image could be opened.
bool OpenAndSelectEverySide(trax::FileSystem& files, uint16_t mode) {
  SeparateBlocksHeap heap;
  trax::testing::FakeClock clock;
  trax::DiskImageDir image(files, heap, clock);
  uint16_t size_kb = 1440;
  image.Init("/fake/fuzz.img", mode, size_kb);
  const bool opened = image.Status == 0;
  std::vector<uint8_t> drive(trax::kTrackBufferBytes);
  for (int16_t n = 0; n < trax::kTrackSides; ++n) {
    image.SelectTrack(n);
    if (image.Status != 0) break;
    // Every byte the copy would hand to the drive (the copy checked, so
    // the sanitizer sees the whole range).
    std::memcpy(drive.data(), image.TrackBuffer,
                std::min<size_t>(image.TrackSize(), trax::kTrackBufferBytes));
  }
  image.Done();
  return opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  trax::testing::FakeFileSystem files;
  files.AddFile("/fake/fuzz.img", bytes);
  // Recognition is the same in every mode: what cannot be opened for
  // reading cannot be opened for writing either.
  if (!OpenAndSelectEverySide(files, trax::kOpenRead)) return 0;
  files.AddFile("/fake/fuzz.img", bytes);
  OpenAndSelectEverySide(files, trax::kOpenReadWrite);
  return 0;
}
