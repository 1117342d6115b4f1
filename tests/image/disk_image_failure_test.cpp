#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/disk_image.h"
#include "support/fake_clock.h"
#include "support/fake_file_system.h"
#include "support/image_fixture.h"

namespace trax::testing {
namespace {

const char kName[] = "/fake/disk.img";

class ImageFailureTest : public ::testing::Test {
 protected:
  void Open(uint16_t mode) {
    uint16_t size_kb = 1440;
    image.Init(kName, mode, size_kb);
  }

  FakeFileSystem files;
  ScriptedHeap heap;
  FakeClock clock;
  const int32_t heap_free_at_start = heap.TotalFree();
  DiskImageDir image{files, heap, clock};
};

TEST_F(ImageFailureTest, ReadOnlyImageIsClosedWithoutAnyWrite) {
  files.AddFile(kName, DiskFor(Floppy720()));
  Open(kOpenRead);
  ASSERT_EQ(image.Status, 0);
  image.ReadBytes(30000, 2000, std::vector<uint8_t>(2000).data());
  image.Done();
  EXPECT_EQ(image.Status, 0);
  EXPECT_EQ(files.writes, 0u);
  EXPECT_EQ(files.OpenHandles(), 0);
}

// The 720 KB disk is read in four reads at opening: its first byte (the
// compressed check, which rejects it at once), the boot sector, track side 0
// (both FAT copies) and track side 1 (the end of the root directory).
TEST_F(ImageFailureTest, FailedRootDirectoryLoadStaysButConstructionCompletes) {
  files.AddFile(kName, DiskFor(Floppy720()));
  files.fail_read = {4, 161};
  Open(kOpenRead);
  EXPECT_EQ(image.Status, -1);
  EXPECT_EQ(image.ErrorInfo, 161);
  EXPECT_EQ(image.CurrentDir, "\\");
  EXPECT_EQ(image.CachedTrack, 0);
  image.Done();
  EXPECT_EQ(image.Status, -1);
  EXPECT_EQ(image.ErrorInfo, 161);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
}

TEST_F(ImageFailureTest, FailedSeekOfATrackSideIsTheStreamsFailure) {
  files.AddFile(kName, DiskFor(Floppy720()));
  Open(kOpenRead);
  ASSERT_EQ(image.Status, 0);
  files.fail_seek = {files.seeks + 1, 152};
  image.SelectTrack(40);
  EXPECT_EQ(image.Status, -1);
  EXPECT_EQ(image.ErrorInfo, 152);
  EXPECT_EQ(image.CachedTrack, 1);
  image.SelectTrack(41);  // inert now
  EXPECT_EQ(image.CachedTrack, 1);
  EXPECT_EQ(image.ErrorInfo, 152);
}

// The write-back at Done of an image open for writing, four writes: the
// root directory (sides 0 and 1) writes side 0 when it moves on to side 1;
// the first FAT copy writes side 1 when it moves back to side 0; the second
// copy writes side 0 again as it puts its bytes back; the final flush writes
// side 0 once more.
struct WriteBackCase {
  const char* name;
  uint32_t fail_write_at;  // 0 = none
  int64_t free_space;
  int16_t status;
  uint16_t error_info;
  uint32_t writes;  // write calls made in all
};

void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.name; }

class WriteBackTest : public ImageFailureTest,
                      public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(WriteBackTest, FirstFailureStopsTheRestAndIsKept) {
  const WriteBackCase& c = GetParam();
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  files.AddFile(kName, disk);
  Open(kOpenReadWrite);
  ASSERT_EQ(image.Status, 0);
  files.fail_write = {c.fail_write_at, 160};
  files.free_space = c.free_space;
  image.Done();
  EXPECT_EQ(image.Status, c.status);
  EXPECT_EQ(static_cast<uint16_t>(image.ErrorInfo), c.error_info);
  EXPECT_EQ(files.writes, c.writes);
  EXPECT_EQ(files.OpenHandles(), 0);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
  if (c.status == 0) {
    EXPECT_EQ(files.Content(kName), disk);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Done, WriteBackTest,
    ::testing::Values(WriteBackCase{"AllWritten", 0, INT64_MAX, 0, 0, 4},
                      WriteBackCase{"FirstWriteRefused", 1, INT64_MAX, -1, 160, 1},
                      WriteBackCase{"FinalFlushRefused", 4, INT64_MAX, -1, 160, 4},
                      WriteBackCase{"DiskFull", 0, 100, -4, 60000, 1}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace trax::testing
