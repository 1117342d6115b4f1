/*
 * Follows a disk image through its life: opening in each mode, access through the track cache, and
 * closing. Most tests put a disk's bytes in a file, open it, check Status and ErrorInfo, call
 * Done, and then compare the file and the heap's free total with what they were before. Done is
 * what stores changes and it keeps an earlier failure on record; the destructor only releases what
 * was taken. Refused opens and refused memory are checked the same way, since Done must work after
 * them too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/image_test_base.h"

namespace trax::testing {
namespace {

using DiskImageTest = ImageTest;

TEST_F(DiskImageTest, RawImageOpenedForReadingHoldsItsDisk) {
  const Geometry g = Floppy1440();
  const std::vector<uint8_t> disk = DiskFor(g);
  auto image = OpenBytes(disk);
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->ErrorInfo, 0);
  EXPECT_NE(image->Handle, -1);
  EXPECT_EQ(image->OpenMode, kOpenRead);
  EXPECT_EQ(image->FullName, files.FullPath(path));
  EXPECT_EQ(image->ImageKind, kKindRaw);
  EXPECT_TRUE(std::equal(image->BootSector, image->BootSector + 512, disk.begin()));
  // A FAT copy is nine sectors of 512 bytes, and two copies follow the boot sector: 512 + 2 * 4608
  // = 9728, where the root directory starts. It holds 224 entries of 32 bytes, 7168 in all.
  EXPECT_TRUE(std::equal(image->FatBuffer, image->FatBuffer + 4608, disk.begin() + 512));
  EXPECT_TRUE(std::equal(image->RootDirBuffer, image->RootDirBuffer + 7168, disk.begin() + 9728));
  EXPECT_EQ(image->CachedTrack, 1);  // the root directory lies in track side 1
  EXPECT_FALSE(image->TrackDirty);
  EXPECT_EQ(image->CurrentDir, "\\");
  EXPECT_EQ(image->DirWord1, 0);
  EXPECT_EQ(image->DirWord2, 2);
  EXPECT_EQ(image->CompressedHeader.TrackMap[0], 0);
  EXPECT_TRUE(std::all_of(image->CompressedHeader.TrackMap + 1,
                          image->CompressedHeader.TrackMap + kTrackSides,
                          [](uint8_t f) { return f == 1; }));
  // Only the four lasting blocks may still be taken here. The blocks borrowed for single transfers
  // during opening have to be back already.
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start - 32768 - 8192 - 8192 - 16384);

  image->Done();
  EXPECT_EQ(image->Status, 0);
  EXPECT_EQ(image->Handle, -1);
  EXPECT_EQ(image->TrackBuffer, nullptr);
  EXPECT_EQ(image->RootDirBuffer, nullptr);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
  EXPECT_EQ(FileNow(), disk);
}

TEST_F(DiskImageTest, NamesKeepTheirCase) {
  path = dir.File("Mixed.img");
  auto image = OpenBytes(DiskFor(Floppy360()));
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->FullName, files.FullPath(dir.File("Mixed.img")));
}

// A take count of zero shows that the file is opened before any buffer is asked for, so this
// failure leaves nothing to give back.
TEST_F(DiskImageTest, MissingFileTakesNothingAndDoneKeepsTheFailure) {
  auto image = Open();
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, 2);
  EXPECT_EQ(image->Handle, -1);
  EXPECT_EQ(image->TrackBuffer, nullptr);
  EXPECT_EQ(heap.takes, 0);
  image->Done();
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, 2);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
}

// Done stores the FAT and root directory of a writable image even when nothing was changed, so
// equal bytes show that each area went back to its own place.
TEST_F(DiskImageTest, ReadReadWriteOpenLeavesARawImageAsItIs) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  for (uint16_t mode : {kOpenWrite, kOpenReadWrite}) {
    SCOPED_TRACE(mode);
    auto image = OpenBytes(disk, mode);
    ASSERT_EQ(image->Status, 0);
    EXPECT_EQ(image->OpenMode, mode);
    EXPECT_TRUE(image->OpenForWriting());
    EXPECT_EQ(image->ImageKind, kKindRaw);
    image->Done();
    EXPECT_EQ(image->Status, 0);
    EXPECT_EQ(FileNow(), disk);
  }
}

TEST_F(DiskImageTest, CreateCodeMakesANewImageInPlaceOfTheFile) {
  // The create code empties a file that is there: the new image replaces it.
  WriteFileBytes(path, std::vector<uint8_t>(2000000, 0x55));
  auto image = Open(kOpenCreate);
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->ImageKind, kKindRaw);
  EXPECT_TRUE(image->OpenForWriting());
  EXPECT_EQ(image->RootDirBuffer[11], 0x08);  // the volume label entry
  image->Done();
  EXPECT_EQ(image->Status, 0);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
  const std::vector<uint8_t> made = FileNow();
  ASSERT_EQ(made.size(), 1474560u);
  EXPECT_EQ(made[510], 0x55);
  EXPECT_EQ(made[511], 0xAA);
  // The boot sector, two FATs of 9 sectors and a root directory of 14 take 33 sectors, 16896
  // bytes. Everything after them is data area, filled with 0xF6.
  EXPECT_EQ(std::count(made.begin() + 16896, made.end(), 0xF6), 1474560 - 16896);

  auto reopened = Open(kOpenRead);
  EXPECT_EQ(reopened->Status, 0);
  EXPECT_EQ(reopened->TrackCount(), 160);
  reopened->Done();
}

TEST_F(DiskImageTest, UnknownOpenCodeOpensNothing) {
  // No file is put at the path beforehand, so the check at the end of each round shows that a
  // refused code does not create one either.
  for (uint16_t mode : {uint16_t{0x3D03}, kOpenCreateNew, uint16_t{0}}) {
    SCOPED_TRACE(mode);
    auto image = Open(mode);
    EXPECT_EQ(image->Status, -2);
    EXPECT_EQ(image->ErrorInfo, 12);
    EXPECT_EQ(image->Handle, -1);
    image->Done();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(DiskImageTest, ErrorGivesEveryFailureACode) {
  DiskImage image(files, heap, clock);
  image.Error(-1, 5);
  EXPECT_EQ(image.Status, -1);
  EXPECT_EQ(image.ErrorInfo, 5);
  // A failure reported without a code gets 60000, so ErrorInfo is not left at zero beside a
  // failing Status. A Status of zero keeps its zero, as the last call shows.
  image.Error(-3, 0);
  EXPECT_EQ(image.Status, -3);
  EXPECT_EQ(static_cast<uint16_t>(image.ErrorInfo), 60000);
  image.Error(0, 0);
  EXPECT_EQ(image.Status, 0);
  EXPECT_EQ(image.ErrorInfo, 0);
}

// Each buffer of construction refused in turn (takes are counted in the
// order the buffers are taken: cache, FAT, FAT check, then the byte-range
// blocks of the FAT load, the root directory, its byte-range block).
struct MemoryCase {
  const char* name;
  int refused_take;
  int16_t status;
};

// GoogleTest finds this function through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class MemoryShortageTest : public DiskImageTest,
                           public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryShortageTest, IsRecordedAndEveryBlockComesBack) {
  // The refusal must be set before the image is opened, because the counted takes happen during
  // opening.
  heap.refuse = {GetParam().refused_take};
  auto image = OpenBytes(DiskFor(Floppy360()));
  EXPECT_EQ(image->Status, GetParam().status);
  EXPECT_EQ(static_cast<uint16_t>(image->ErrorInfo), 65000);
  image->Done();
  EXPECT_EQ(image->Status, GetParam().status);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
}

// Takes 4 and 5 are the transfer blocks of the FAT load, which is why the root directory's buffer
// is number 6. Refusing a lasting buffer gives -2, but refusing the root directory's transfer
// block gives -1. The lambda turns the case name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Buffers, MemoryShortageTest,
                         ::testing::Values(MemoryCase{"TrackBuffer", 1, -2},
                                           MemoryCase{"FatBuffer", 2, -2},
                                           MemoryCase{"FatCheckBuffer", 3, -2},
                                           MemoryCase{"RootDirBuffer", 6, -2},
                                           MemoryCase{"RootDirTransfer", 7, -1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(DiskImageTest, SmallHeapRefusesTheCacheButLendsTheFatBuffers) {
  // 36864 free bytes: the cache would leave only 4096, the FAT blocks fit.
  HeapArena small(36864);
  WriteFileBytes(path, DiskFor(Floppy360()));
  // Declared after the arena it borrows from, so it is destroyed first, while the arena still
  // exists.
  DiskImageDir image(files, small, clock);
  uint16_t size_kb = 1440;
  image.Init(path, kOpenRead, size_kb);
  EXPECT_EQ(image.Status, -2);
  EXPECT_EQ(static_cast<uint16_t>(image.ErrorInfo), 65000);
  EXPECT_EQ(image.TrackBuffer, nullptr);
  // Opening goes on to the FAT buffers after the cache was refused, so a failed image can still
  // own memory and needs Done to return it.
  EXPECT_NE(image.FatBuffer, nullptr);
  EXPECT_NE(image.FatCheckBuffer, nullptr);
  image.Done();
  EXPECT_EQ(image.FatBuffer, nullptr);
  EXPECT_EQ(small.TotalFree(), 36864);
}

TEST_F(DiskImageTest, DestructorGivesBackButNeverWritesBack) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  {
    auto image = OpenBytes(disk, kOpenReadWrite);
    ASSERT_EQ(image->Status, 0);
    const uint8_t junk[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    image->WriteBytes(600, sizeof junk, junk);
    image->FatBuffer[0] ^= 0xFF;
    image->RootDirBuffer[0] ^= 0xFF;
    // Makes sure there is unsaved data to lose: without a dirty track side the unchanged file
    // would prove little.
    ASSERT_TRUE(image->TrackDirty);
  }
  EXPECT_EQ(FileNow(), disk);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
}

TEST_F(DiskImageTest, ReadOnlyImageRefusesTheWriteBackWithAccessDenied) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  auto image = OpenBytes(disk);
  ASSERT_EQ(image->Status, 0);
  const uint8_t bytes[4] = {9, 9, 9, 9};
  // Writing does not look at the open mode. The bytes only mark the cached track side as dirty,
  // and the refusal comes when Done tries to flush it.
  image->WriteBytes(100, sizeof bytes, bytes);
  EXPECT_EQ(image->Status, 0);  // only in the cache so far
  image->Done();
  EXPECT_EQ(image->Status, -1);
  EXPECT_EQ(image->ErrorInfo, 5);
  EXPECT_EQ(FileNow(), disk);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
}

TEST_F(DiskImageTest, ReadOnlyImageStoresNoFatOrRootDirectory) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  auto image = OpenBytes(disk);
  ASSERT_EQ(image->Status, 0);
  // Editing these buffers directly leaves the track cache clean. As Done skips storing them for a
  // read-only image, there is nothing to refuse and Status stays 0, unlike in the test above.
  image->FatBuffer[0] ^= 0xFF;
  image->RootDirBuffer[0] ^= 0xFF;
  image->Done();
  EXPECT_EQ(image->Status, 0);
  EXPECT_EQ(FileNow(), disk);
}

TEST_F(DiskImageTest, StreamReadsAndSeeksThroughTheContainer) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  auto image = OpenBytes(disk);
  ASSERT_EQ(image->Status, 0);
  // A negative position is clamped to the start and is not an error.
  image->Seek(-5);
  EXPECT_EQ(image->GetPos(), 0);
  EXPECT_EQ(image->Status, 0);

  // Only 100 bytes are left before the end, so reading 512 fails with -3. The buffer starts as
  // 0xAA to show that the failed read clears all of it, not just the part past the end.
  image->Seek(static_cast<int32_t>(disk.size()) - 100);
  std::vector<uint8_t> buf(512, 0xAA);
  image->Read(buf.data(), 512);
  EXPECT_EQ(image->Status, -3);
  EXPECT_EQ(static_cast<uint16_t>(image->ErrorInfo), 60000);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace trax::testing
