#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/disk_image.h"
#include "platform/posix/file_system.h"
#include "platform/posix/unique_fd.h"
#include "support/compressed_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_file_system.h"
#include "support/image_fixture.h"
#include "support/scratch_dir.h"
#include "support/temp_dir.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

const char kName[] = "/fake/images/disk.cmp";
const char kTemporary[] = "~IMG~HD~.TMP";  // in the current directory, /fake

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { files.AddDirectory("/fake/images"); }
  std::unique_ptr<DiskImageDir> Open(uint16_t mode) {
    auto image = std::make_unique<DiskImageDir>(files, heap, clock);
    uint16_t size_kb = 1440;
    image->Init(kName, mode, size_kb);
    return image;
  }
  const Bytes& File() const { return files.Content(kName); }

  FakeFileSystem files;
  ScriptedHeap heap;
  FakeClock clock;
};

TEST_F(ConversionTest, CompressedImageBecomesItsRawImage) {
  const Bytes disk = DiskFor(Floppy1440());
  const std::vector<int> omitted = {3, 90, 159};
  files.AddFile(kName, CompressDisk(disk, 18, 24, omitted).Bytes());
  const Bytes raw = ExpectedRaw(disk, 18, 24, omitted);

  auto image = Open(kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->ImageKind, kKindRaw);
  EXPECT_EQ(image->OpenMode, kOpenReadWrite);
  EXPECT_EQ(image->DataOffset, 0);
  EXPECT_EQ(image->TrackTable[8].Position, 73728);
  EXPECT_EQ(image->TrackTable[159].Position, 1465344);
  for (int n = 0; n < 160; ++n) ASSERT_EQ(image->TrackTable[n].Size, 9216) << n;
  for (int n = 160; n < kTrackSides; ++n) {
    EXPECT_EQ(image->TrackTable[n].Position, 1474560) << n;
    EXPECT_EQ(image->TrackTable[n].Size, 0) << n;
  }
  // The root directory is read after the conversion, from the raw file.
  EXPECT_EQ(image->CachedTrack, 1);
  EXPECT_EQ(0, std::memcmp(image->RootDirBuffer, raw.data() + RootDirAt(Floppy1440()), 224 * 32));
  EXPECT_EQ(File().size(), 1474560u);
  EXPECT_TRUE(File() == raw);
  EXPECT_FALSE(files.Exists(kTemporary));

  image->Done();
  EXPECT_EQ(image->Status, 0);
  EXPECT_TRUE(File() == raw);
  EXPECT_EQ(files.OpenHandles(), 0);

  auto again = Open(kOpenRead);
  ASSERT_EQ(again->Status, 0);
  EXPECT_EQ(again->ImageKind, kKindRaw);
  EXPECT_EQ(again->TrailingBytes, 0);
}

TEST_F(ConversionTest, WriteModeConvertsAndAStaleTemporaryFileIsOverwrittenAndDeleted) {
  const Bytes disk = DiskFor(Floppy720());
  files.AddFile(kName, CompressDisk(disk, 9, 23).Bytes());
  files.AddFile(kTemporary, Bytes(2000000, 0x77));
  auto image = Open(kOpenWrite);
  ASSERT_EQ(image->Status, 0);
  EXPECT_TRUE(File() == disk);
  EXPECT_FALSE(files.Exists(kTemporary));
  image->Done();
  EXPECT_EQ(image->Status, 0);
}

TEST_F(ConversionTest, ReadModeNeverConverts) {
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  files.AddFile(kName, compressed);
  auto image = Open(kOpenRead);
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->ImageKind, kKindCompressed);
  image->Done();
  EXPECT_TRUE(File() == compressed);
  EXPECT_FALSE(files.Exists(kTemporary));
  EXPECT_EQ(files.writes, 0u);
}

TEST_F(ConversionTest, RawImageOpenedForWritingMakesNoTemporaryFile) {
  const Bytes disk = DiskFor(Floppy720());
  files.AddFile(kName, disk);
  for (uint16_t mode : {kOpenWrite, kOpenReadWrite}) {
    auto image = Open(mode);
    ASSERT_EQ(image->Status, 0);
    EXPECT_EQ(image->ImageKind, kKindRaw);
    image->Done();
    EXPECT_EQ(image->Status, 0);
    EXPECT_FALSE(files.Exists(kTemporary));
    EXPECT_TRUE(File() == disk);
  }
}

// What each failure leaves: the image, and the temporary file if any.
TEST_F(ConversionTest, TemporaryFileThatCannotBeCreatedLeavesEverything) {
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  files.AddFile(kName, compressed);
  files.fail_open["/fake/~IMG~HD~.TMP"] = 5;
  auto image = Open(kOpenReadWrite);
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, 5);
  EXPECT_EQ(image->Note, ImageNote::kTemporaryNotMade) << "nothing at the name: it was not made";
  EXPECT_EQ(image->TemporaryName, "/fake/~IMG~HD~.TMP");
  image->Done();
  EXPECT_TRUE(File() == compressed);
  EXPECT_FALSE(files.Exists(kTemporary));
}

TEST_F(ConversionTest, FullDiskInPhaseOneLeavesTheCompressedImage) {
  const Bytes disk = DiskFor(Floppy720());
  const Bytes compressed = CompressDisk(disk, 9, 24).Bytes();
  files.AddFile(kName, compressed);
  files.free_space = 3 * 4608 + 100;
  auto image = Open(kOpenReadWrite);
  EXPECT_EQ(image->Status, -4);
  EXPECT_EQ(image->ErrorInfo, static_cast<int16_t>(kErrNoCode));
  image->Done();
  EXPECT_TRUE(File() == compressed);
  // The sides written so far stay in the temporary file.
  ASSERT_TRUE(files.Exists(kTemporary));
  EXPECT_TRUE(files.Content(kTemporary) == Bytes(disk.begin(), disk.begin() + 3 * 4608 + 100));
  EXPECT_EQ(files.OpenHandles(), 0);
}

TEST_F(ConversionTest, SideThatCannotBeDecodedLeavesTheSidesBeforeIt) {
  const Bytes disk = DiskFor(Floppy720());
  CompressedFile file = CompressDisk(disk, 9, 24);
  file.stored[5].pop_back();
  files.AddFile(kName, file.Bytes());
  auto image = Open(kOpenReadWrite);
  EXPECT_EQ(image->Status, -1);
  EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
  image->Done();
  EXPECT_TRUE(File() == file.Bytes());
  ASSERT_TRUE(files.Exists(kTemporary));
  EXPECT_TRUE(files.Content(kTemporary) == Bytes(disk.begin(), disk.begin() + 5 * 4608));
}

TEST_F(ConversionTest, NoWorkBufferLeavesAnEmptyTemporaryFile) {
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  files.AddFile(kName, compressed);
  // The takes of recognition, counted on a read-only open of the same file.
  int recognition_takes = 0;
  {
    ScriptedHeap counting;
    DiskImage probe(files, counting, clock);
    uint16_t size_kb = 1440;
    probe.Init(kName, kOpenRead, size_kb);
    ASSERT_EQ(probe.Status, 0);
    recognition_takes = counting.takes;
    probe.Done();
  }
  heap.refuse = {recognition_takes + 1};
  auto image = Open(kOpenReadWrite);
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, kErrNoMemory);
  image->Done();
  EXPECT_TRUE(File() == compressed);
  ASSERT_TRUE(files.Exists(kTemporary));
  EXPECT_TRUE(files.Content(kTemporary).empty());
}

// The raw image's room is reserved on the image before its first byte
// changes: a full disk then leaves the compressed image whole (and the
// complete raw image in the temporary file).
TEST_F(ConversionTest, FullDiskAtTheSecondPhaseLeavesTheImageWhole) {
  const Bytes disk = DiskFor(Floppy720());
  const Bytes compressed = CompressDisk(disk, 9, 24).Bytes();
  files.AddFile(kName, compressed);
  files.free_space = static_cast<int64_t>(disk.size()) + 50000;
  auto image = Open(kOpenReadWrite);
  EXPECT_EQ(image->Status, -4);
  EXPECT_EQ(image->ErrorInfo, static_cast<int16_t>(kErrNoCode));
  EXPECT_EQ(image->Note, ImageNote::kNoRoomForRaw);
  image->Done();
  EXPECT_TRUE(File() == compressed);
  ASSERT_TRUE(files.Exists(kTemporary));
  EXPECT_TRUE(files.Content(kTemporary) == disk);
}

// What remains to fail once the image changes is an I/O error: the
// temporary file holds the whole raw image, and the note names it.
TEST_F(ConversionTest, FailureInTheSecondPhaseNamesTheTemporaryFileToKeep) {
  const Bytes disk = DiskFor(Floppy720());
  files.AddFile(kName, CompressDisk(disk, 9, 24).Bytes());
  files.fail_write = {160 + 5, 29};  // the fifth piece copied back
  auto image = Open(kOpenReadWrite);
  EXPECT_EQ(image->Status, -1);
  EXPECT_EQ(image->ErrorInfo, 29);
  EXPECT_EQ(image->Note, ImageNote::kRawOnlyInTemporary);
  EXPECT_EQ(image->TemporaryName, "/fake/~IMG~HD~.TMP");
  image->Done();
  ASSERT_TRUE(files.Exists(kTemporary));
  EXPECT_TRUE(files.Content(kTemporary) == disk);
}

// The order that leaves a whole copy at every moment: the image locked
// before it is read, the temporary file (new, so not emptied) synced before
// the image's first byte changes, the image cut after the raw image is in
// place and synced before the temporary file is deleted.
TEST_F(ConversionTest, LockReserveSyncCutAndDeleteComeInOrder) {
  const Bytes disk = DiskFor(Floppy720());
  files.AddFile(kName, CompressDisk(disk, 9, 24).Bytes());
  auto image = Open(kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  EXPECT_TRUE(image->ConvertedToRaw);
  const std::string img = kName;
  const std::string tmp = "/fake/~IMG~HD~.TMP";
  const std::string rec = "/fake/~IMG~HD~.REC";
  // The copy and its record reach storage with their names before the
  // image changes; the record's removal before success.
  EXPECT_EQ(files.log,
            (std::vector<std::string>{"lock " + img + " exclusive", "write " + tmp,
                                      "reserve " + img + " 737280", "sync " + tmp, "write " + rec,
                                      "sync " + rec, "sync folder /fake", "write " + img,
                                      "truncate " + img + " 737280", "sync " + img, "delete " + rec,
                                      "sync folder /fake", "delete " + tmp}));
  image->Done();
  EXPECT_TRUE(File() == disk);
}

TEST_F(ConversionTest, ReadersTakeASharedLockAndABusyImageIsRefused) {
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  files.AddFile(kName, compressed);
  auto reader = Open(kOpenRead);
  ASSERT_EQ(reader->Status, 0);
  reader->Done();
  EXPECT_EQ(files.log.front(), std::string("lock ") + kName + " shared");

  files.fail_lock[kName] = kDosLockViolation;
  auto image = Open(kOpenReadWrite);
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, 5);
  EXPECT_EQ(image->Note, ImageNote::kImageBusy);
  image->Done();
  EXPECT_TRUE(File() == compressed);
  EXPECT_FALSE(files.Exists(kTemporary));
}

// Real files: the temporary name in the current directory.
class RealConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  TempDir dir;
  PosixFileSystem files;
  FakeClock clock;

 private:
  std::filesystem::path saved_;
};

TEST_F(RealConversionTest, SymbolicLinkAtTheTemporaryNameIsRefusedNotFollowed) {
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  const std::string image_path = dir.File("disk.cmp");
  WriteFileBytes(image_path, compressed);
  WriteFileBytes(dir.File("victim"), Bytes{1, 2, 3});
  ASSERT_EQ(symlink("victim", kTemporary), 0);

  ScriptedHeap heap;
  DiskImageDir image(files, heap, clock);
  uint16_t size_kb = 1440;
  image.Init(image_path, kOpenReadWrite, size_kb);
  EXPECT_EQ(image.Status, -2);
  EXPECT_EQ(image.ErrorInfo, 5);
  image.Done();
  EXPECT_EQ(ReadFileBytes(dir.File("victim")), (Bytes{1, 2, 3}));
  EXPECT_TRUE(ReadFileBytes(image_path) == compressed);
  EXPECT_TRUE(std::filesystem::is_symlink(kTemporary));
}

// The image under the temporary name itself, or linked there: refused
// before anything is emptied.
TEST_F(RealConversionTest, ImageThatIsTheTemporaryFileIsRefusedAndKept) {
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  for (const bool linked : {false, true}) {
    const std::string image_path = linked ? dir.File("keep.cmp") : dir.File(kTemporary);
    WriteFileBytes(image_path, compressed);
    if (linked) {
      ASSERT_EQ(link(image_path.c_str(), kTemporary), 0);
    }
    ScriptedHeap heap;
    DiskImageDir image(files, heap, clock);
    uint16_t size_kb = 1440;
    image.Init(image_path, kOpenReadWrite, size_kb);
    EXPECT_EQ(image.Status, -2) << linked;
    EXPECT_EQ(image.ErrorInfo, 5) << linked;
    image.Done();
    EXPECT_TRUE(ReadFileBytes(image_path) == compressed) << linked;
    std::filesystem::remove(kTemporary);
    std::filesystem::remove(image_path);
  }
}

// Four conversions in one directory at once share the temporary name; the
// lock makes them take turns, so each image comes out whole.
TEST_F(RealConversionTest, FourConversionsAtOnceInOneDirectory) {
  std::vector<Bytes> raws;
  for (int i = 0; i < 4; ++i) {
    Bytes disk = DiskFor(Floppy1440());
    // Each disk its own bytes, FAT copies left alike.
    for (size_t a = 20000; a < disk.size(); ++a) disk[a] = static_cast<uint8_t>(disk[a] + i);
    WriteFileBytes(dir.File("d" + std::to_string(i) + ".cmp"), CompressDisk(disk, 18, 24).Bytes());
    raws.push_back(disk);
  }
  int16_t status[4] = {1, 1, 1, 1};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&, i] {
      PosixFileSystem own_files;
      ScriptedHeap heap;
      FakeClock own_clock;
      DiskImageDir image(own_files, heap, own_clock);
      uint16_t size_kb = 1440;
      image.Init(dir.File("d" + std::to_string(i) + ".cmp"), kOpenReadWrite, size_kb);
      image.Done();
      status[i] = image.Status;
    });
  }
  for (std::thread& t : workers) t.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(status[i], 0) << i;
    EXPECT_TRUE(ReadFileBytes(dir.File("d" + std::to_string(i) + ".cmp")) ==
                raws[static_cast<size_t>(i)])
        << i;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(kTemporary)));
}

// A compressed 360 KB image whose raw form, read with the compressed
// layout, decodes as well: sides 0 and 1 stored as literals, the rest not
// stored (0xF6), and 0x80 runs where the old layout puts side 1's length
// and data, each 0x80 0x80 0x80 triple standing for 128 bytes of 0x80. A
// conversion that kept the old layout after another had made the file raw
// would write that over side 1 and report success. Its raw image is
// `raw`.
struct StaleLayoutFixture {
  Bytes raw;
  Bytes compressed;
};

StaleLayoutFixture CraftStaleLayoutImage() {
  const Geometry g = Floppy360();
  constexpr size_t kSide = 9 * 512;
  Bytes disk = DiskFor(g);
  std::fill(disk.begin() + 2 * kSide, disk.end(), uint8_t{0xF6});
  // Where the old layout finds side 0's data (behind the 184-byte header
  // and its length) and side 1's length and data, as raw offsets.
  constexpr size_t kSide0Data = 184 + 2;
  constexpr size_t kSide1Length = kSide0Data + 1 + kSide;
  std::fill(disk.begin() + kSide0Data, disk.begin() + kSide0Data + 128, uint8_t{0x80});
  disk[kSide1Length] = 128;
  disk[kSide1Length + 1] = 0;
  std::fill(disk.begin() + kSide1Length + 2, disk.begin() + kSide1Length + 2 + 128, uint8_t{0x80});
  // A byte the two stored sides lack serves as their escape; the boot
  // sector's parameters and signature keep theirs.
  const uint8_t escape = 0xA5;
  for (size_t i = 62; i < 2 * kSide; ++i) {
    if (disk[i] == escape && i != 510 && i != 511) disk[i] = 0xA4;
  }
  CompressedFile file;
  file.revision = 24;
  file.last_cylinder = 39;
  file.sectors_per_track = 9;
  file.map[1] = 1;
  file.stored = {LiteralRunLength(Bytes(disk.begin(), disk.begin() + kSide), escape),
                 LiteralRunLength(Bytes(disk.begin() + kSide, disk.begin() + 2 * kSide), escape)};
  return {disk, file.Bytes()};
}

// Eight conversions of one image at once: the image's lock lets one convert
// it, and every other one then recognises the raw image and leaves it.
TEST_F(RealConversionTest, EightConversionsOfOneImageAtOnce) {
  const StaleLayoutFixture fixture = CraftStaleLayoutImage();
  const std::string image_path = dir.File("disk.cmp");
  WriteFileBytes(image_path, fixture.compressed);
  {
    ScratchDir scratch;
    const std::string alone = scratch.File("alone.cmp");
    WriteFileBytes(alone, fixture.compressed);
    ScriptedHeap heap;
    DiskImageDir image(files, heap, clock);
    uint16_t size_kb = 1440;
    image.Init(alone, kOpenReadWrite, size_kb);
    image.Done();
    ASSERT_EQ(image.Status, 0);
    ASSERT_TRUE(ReadFileBytes(alone) == fixture.raw) << "the fixture converts alone";
  }
  constexpr int kRuns = 8;
  int16_t status[kRuns];
  bool converted[kRuns];
  std::vector<std::thread> workers;
  for (int i = 0; i < kRuns; ++i) {
    workers.emplace_back([&, i] {
      PosixFileSystem own_files;
      ScriptedHeap heap;
      FakeClock own_clock;
      DiskImageDir image(own_files, heap, own_clock);
      uint16_t size_kb = 1440;
      image.Init(image_path, kOpenReadWrite, size_kb);
      converted[i] = image.ConvertedToRaw;
      image.Done();
      status[i] = image.Status;
    });
  }
  for (std::thread& t : workers) t.join();
  int conversions = 0;
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(status[i], 0) << i;
    conversions += converted[i] ? 1 : 0;
  }
  EXPECT_EQ(conversions, 1);
  EXPECT_TRUE(ReadFileBytes(image_path) == fixture.raw);
}

// A temporary file already there that is not plainly the converting
// user's own is in the way: refused before anything is written, the image
// and that file untouched, the wait for a held lock bounded.
TEST_F(RealConversionTest, TemporaryFileInTheWayIsRefusedAndLeftAlone) {
  enum class Planted { kOtherUser, kTwoLinks, kHeldLocked, kFifo };
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  const Bytes planted_bytes(3000, 0x42);
  for (Planted planted :
       {Planted::kOtherUser, Planted::kTwoLinks, Planted::kHeldLocked, Planted::kFifo}) {
    SCOPED_TRACE(static_cast<int>(planted));
    const std::string image_path = dir.File("disk.cmp");
    WriteFileBytes(image_path, compressed);
    UniqueFd holder;
    if (planted == Planted::kFifo) {
      ASSERT_EQ(::mkfifo(kTemporary, 0666), 0);
    } else {
      WriteFileBytes(dir.File(kTemporary), planted_bytes);
    }
    if (planted == Planted::kOtherUser) {
      const struct passwd* other = ::getpwnam("nobody");
      if (::geteuid() != 0 || other == nullptr) {
        std::cout << "skipped: a temporary file of another user needs root and the user nobody\n";
        std::filesystem::remove(kTemporary);
        continue;
      }
      ASSERT_EQ(::chown(kTemporary, other->pw_uid, other->pw_gid), 0);
      ASSERT_EQ(::chmod(kTemporary, 0666), 0);
    }
    if (planted == Planted::kTwoLinks) {
      ASSERT_EQ(::link(kTemporary, "elsewhere"), 0);
    }
    if (planted == Planted::kHeldLocked) {
      holder = UniqueFd(::open(kTemporary, O_RDWR | O_CLOEXEC));
      ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    }
    PosixFileSystem waiting_briefly(200);
    ScriptedHeap heap;
    DiskImageDir image(waiting_briefly, heap, clock);
    uint16_t size_kb = 1440;
    image.Init(image_path, kOpenReadWrite, size_kb);
    EXPECT_EQ(image.Status, -2);
    EXPECT_EQ(image.ErrorInfo, 5);
    EXPECT_EQ(image.Note, ImageNote::kTemporaryInTheWay);
    EXPECT_EQ(image.TemporaryName, dir.File(kTemporary));
    image.Done();
    EXPECT_TRUE(ReadFileBytes(image_path) == compressed);
    if (planted != Planted::kFifo) {
      EXPECT_TRUE(ReadFileBytes(kTemporary) == planted_bytes);
    }
    holder = UniqueFd();
    std::filesystem::remove(kTemporary);
    std::filesystem::remove("elsewhere");
  }
}

}  // namespace
}  // namespace trax::testing
