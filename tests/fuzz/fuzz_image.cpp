// libFuzzer target: an image file made of the fuzzer's bytes is opened as
// the copy opens it, for reading, and every track side is selected; then,
// whether or not that succeeded, it is opened for writing, which converts a
// compressed image to raw and, from Done, stores FATs and root directory,
// and every side is selected again. An image that opened for reading is
// listed by `traximg info` (names through code page 437), probed and
// converted by `traximg convert`, and written as an IMD. Each buffer
// is a block of its own on the sanitizer's heap, so a transfer past any
// buffer's end is caught.
// The same bytes also go to the run-length decoder on its own, in buffers
// of exactly the sizes it is given, and its result is compared with that
// of a plain decoder that handles one byte at a time.
// Built without libFuzzer too (fuzz_replay), to run chosen inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/traximg/traximg.h"
#include "drives/unusable_drive.h"
#include "image/disk_image.h"
#include "image/run_length.h"
#include "platform/heap.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_file_system.h"
#include "util/program_end.h"

namespace {

class SeparateBlocksHeap : public trax::Heap {
 public:
  int32_t LargestFree() const override { return 1 << 20; }
  int32_t TotalFree() const override { return 1 << 20; }
  void* Take(uint16_t size) override { return new uint8_t[size]; }
  void Give(void* block, uint16_t) override { delete[] static_cast<uint8_t*>(block); }
};

constexpr char kImageName[] = "/fake/fuzz.img";

class NoDrives : public trax::DriveSet {
 public:
  trax::DriveDevice& Device(uint8_t) override { return drive_; }

 private:
  trax::UnusableDrive drive_{0x80};
};

// True when the image could be opened.
bool OpenAndSelectEverySide(trax::FileSystem& files, uint16_t mode) {
  SeparateBlocksHeap heap;
  trax::testing::FakeClock clock;
  trax::DiskImageDir image(files, heap, clock);
  uint16_t size_kb = 1440;
  image.Init(kImageName, mode, size_kb);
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

// A traximg command on the image; its program end (a usage or container
// failure) is one of its normal outcomes.
void RunCommand(trax::FileSystem& files,
                void (*command)(trax::Platform&, const std::vector<std::string>&),
                const std::vector<std::string>& words = {kImageName}) {
  SeparateBlocksHeap heap;
  trax::testing::FakeClock clock;
  trax::testing::FakeConsole console;
  NoDrives drives;
  trax::Platform platform{files, console, clock, heap, drives};
  try {
    command(platform, words);
  } catch (const trax::ProgramEnd&) {
  }
}

// The decoder as plainly as it can be written, for comparison.
trax::RunLengthResult PlainExpand(const uint8_t* input, size_t stored_length, uint8_t* output,
                                  size_t capacity, size_t expected) {
  using trax::RunLengthOutcome;
  if (stored_length < 2) return {RunLengthOutcome::kShort, 0};
  size_t in = 1;
  size_t out = 0;
  while (in < stored_length && out < expected) {
    if (input[in] != input[0]) {
      if (out < capacity) output[out] = input[in];
      ++out;
      ++in;
      continue;
    }
    if (stored_length - in < 3) return {RunLengthOutcome::kCutTriple, out};
    for (size_t i = 0; i < input[in + 2]; ++i) {
      if (out + i < capacity) output[out + i] = input[in + 1];
    }
    out += input[in + 2];
    in += 3;
  }
  if (out == expected && out <= capacity) return {RunLengthOutcome::kExact, out};
  return {out < expected ? RunLengthOutcome::kShort : RunLengthOutcome::kOvershoot, out};
}

// Capacity and expected size from the first four bytes (up to a little
// over the container's 32768), the stored data from the rest.
void CompareDecoders(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const size_t capacity = (size_t{data[0]} << 8 | data[1]) % 33000;
  const size_t expected = (size_t{data[2]} << 8 | data[3]) % 33000;
  const std::vector<uint8_t> stored(data + 4, data + size);
  std::vector<uint8_t> fast(capacity, 0xA5);
  std::vector<uint8_t> plain(capacity, 0xA5);
  const trax::RunLengthResult a =
      trax::ExpandRunLength(stored.data(), stored.size(), fast.data(), capacity, expected);
  const trax::RunLengthResult b =
      PlainExpand(stored.data(), stored.size(), plain.data(), capacity, expected);
  if (a.outcome != b.outcome || a.output_count != b.output_count || fast != plain) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CompareDecoders(data, size);
  const std::vector<uint8_t> bytes(data, data + size);
  trax::testing::FakeFileSystem files;
  files.AddFile(kImageName, bytes);
  const bool readable = OpenAndSelectEverySide(files, trax::kOpenRead);
  // Also when reading failed: Done of an image open for writing runs after
  // every failure, and must then write nothing.
  files.AddFile(kImageName, bytes);
  OpenAndSelectEverySide(files, trax::kOpenReadWrite);
  // The commands open for reading first, as above: an image that failed
  // there only takes them to the same failure, so the time goes elsewhere.
  if (!readable) return 0;
  files.AddFile(kImageName, bytes);
  RunCommand(files, trax::ImageInfo);
  files.AddFile(kImageName, bytes);
  RunCommand(files, trax::ImageConvert);
  // Written as an IMD, which reads the image sector by sector its own way.
  files.AddFile(kImageName, bytes);
  RunCommand(files, trax::ImageConvert, {kImageName, "/fake/out.imd"});
  return 0;
}
