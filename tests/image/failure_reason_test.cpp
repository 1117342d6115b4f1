/*
 * Checks that an image which fails can name the cause from the bytes of its file. There are two
 * paths: a failed Init sets Failure by itself, while a failure after a good Init is explained only
 * when ExplainFailure is called. The damaged files are mostly good disks cut at chosen sizes, held
 * in a fake file system that can also refuse a chosen read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/disk_image.h"
#include "support/compressed_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_file_system.h"
#include "support/image_fixture.h"

namespace trax::testing {
namespace {

const char kName[] = "/fake/disk.img";
using Bytes = std::vector<uint8_t>;

// Works on its own copy, so one good disk can serve many cases.
Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Text(size_t size) {
  Bytes text;
  while (text.size() < size) {
    for (char c : std::string("root:x:0:0:root:/root:/bin/bash\n")) text.push_back(uint8_t(c));
  }
  return Cut(text, size);
}

// The file opened for reading as the programs open images.
struct OpenedImage {
  explicit OpenedImage(const Bytes& file) {
    files.AddFile(kName, file);
    uint16_t size_kb = 1440;
    image.Init(kName, kOpenRead, size_kb);
  }
  // Runs before any member is destroyed, so Done still finds the file system, heap and clock in
  // place.
  ~OpenedImage() { image.Done(); }
  FakeFileSystem files;
  ScriptedHeap heap;
  FakeClock clock;
  // Must stay the last member: it refers to the three above, which have to be built before it and
  // destroyed after it.
  DiskImageDir image{files, heap, clock};
};

struct FailureCase {
  const char* name;
  Bytes file;
  ImageFailure failure;
};

// Each file that cannot be opened as an image, and the cause its bytes show.
TEST(ImageFailureReasonTest, InitTellsWhyFromTheFile) {
  const Bytes disk = DiskFor(Floppy1440());
  // The root directory starts where the second FAT ends, at 9728 for this disk. Cutting 100 bytes
  // before or after that point therefore separates the two causes.
  const uint32_t fat_end = RootDirAt(Floppy1440());
  const Bytes compressed = CompressDisk(disk, 18, 24).Bytes();
  Bytes zero_bpb = disk;
  // Only the boot sector is wiped and the length stays right, so the cause has to come from the
  // content.
  std::fill(zero_bpb.begin(), zero_bpb.begin() + 512, 0);
  const FailureCase cases[] = {
      {"empty", {}, ImageFailure::kEmpty},
      {"six bytes", Text(6), ImageFailure::kTooShort},
      {"511 bytes", Cut(disk, 511), ImageFailure::kTooShort},
      {"a text file", Text(1500), ImageFailure::kNotAnImage},
      {"a pattern", Bytes(800000, 0xA5), ImageFailure::kNotAnImage},
      {"no boot sector", zero_bpb, ImageFailure::kNotAnImage},
      {"cut after the boot sector", Cut(disk, 512), ImageFailure::kRawCutInFat},
      {"cut in the second FAT", Cut(disk, fat_end - 100), ImageFailure::kRawCutInFat},
      {"cut in the root", Cut(disk, fat_end + 100), ImageFailure::kRawCutInRoot},
      {"compressed, cut in side 0", Cut(compressed, 3000), ImageFailure::kCompressedCut},
      {"compressed, cut in its header", Cut(compressed, 150), ImageFailure::kTooShort},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedImage opened(c.file);
    DiskImageDir& image = opened.image;
    ASSERT_NE(image.Status, 0);
    EXPECT_EQ(image.Failure, c.failure);
    if (c.failure != ImageFailure::kNone) {
      EXPECT_EQ(image.FailureFileBytes, static_cast<int64_t>(c.file.size()));
    }
  }
}

// A failure after a good Init: a track side the file does not hold, and a
// read the system refuses.
TEST(ImageFailureReasonTest, ALaterReadIsExplainedOnRequest) {
  const Bytes disk = DiskFor(Floppy1440());
  // Each of these files is whole up to the end of its root directory, so Init succeeds. In the raw
  // one, 40000 bytes hold four track sides of 9216 bytes, and the fifth is cut.
  struct Later {
    const char* name;
    Bytes file;
    ImageFailure failure;
    uint32_t fail_read = 0;
  } cases[] = {
      {"compressed, cut in side 40", Cut(CompressDisk(disk, 18, 24).Bytes(), 300000),
       ImageFailure::kCompressedCut},
      {"raw, cut after its root", Cut(disk, 40000), ImageFailure::kRawCut},
      {"raw, an I/O error", disk, ImageFailure::kUnreadable, 1},
  };
  for (Later& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedImage opened(c.file);
    DiskImageDir& image = opened.image;
    ASSERT_EQ(image.Status, 0);
    EXPECT_EQ(image.ExplainFailure(), ImageFailure::kNone) << "no failure, no cause";
    // Reads are counted from the start, so the next one is the current count plus one; setting it
    // after Init keeps the opening itself undisturbed.
    if (c.fail_read != 0) opened.files.fail_read = {opened.files.reads + 1, 161};
    // Walks the sides until one fails, and stops there so that the first failure is the one
    // explained.
    for (int16_t n = 0; n < 160 && image.Status == 0; ++n) image.SelectTrack(n);
    ASSERT_NE(image.Status, 0);
    EXPECT_EQ(image.ExplainFailure(), c.failure);
    EXPECT_EQ(image.Failure, c.failure);
  }
}

}  // namespace
}  // namespace trax::testing
