/*
 * Creates disk images through Init in create mode and compares the resulting bytes, the in-memory
 * tables and the sequence of writes with values worked out by hand. The fixture's tests share one
 * fake file system, one scripted heap and one settable clock, so an image made in a loop replaces
 * its predecessor under the same name. An image goes through Init, then checks of its public
 * state, then Done, which may write again; content that must outlive a later creation is copied
 * first. Failures are injected as a limit on free space or as the number of the write or seek to
 * refuse. One test leaves the fakes and runs against real files in a child process.
 */
#include "image/creation.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/boot_sector.h"
#include "image/disk_image.h"
#include "platform/posix/file_system.h"
#include "support/fake_clock.h"
#include "support/fake_file_system.h"
#include "support/image_fixture.h"
#include "support/temp_dir.h"
#include "util/le.h"

namespace trax::testing {
namespace {

// Shared by the fixture's tests. The size loops go from 2880 KB down to 720 KB under this name, so
// creation has to drop the old content, or the file size checks would fail.
const char kName[] = "/fake/new.img";

// A fake file system that also keeps the size of every write, in order.
class RecordingFileSystem : public FakeFileSystem {
 public:
  // The size is noted before the call goes on, so a write that fails or comes up short is counted
  // too. The failure tests rely on this to count attempts.
  IoResult Write(int handle, const void* buf, uint32_t count) override {
    write_sizes.push_back(count);
    return FakeFileSystem::Write(handle, buf, count);
  }
  std::vector<uint32_t> write_sizes;
};

// A clock that logs which of its readings were taken, in order.
class LoggingClock : public FakeClock {
 public:
  TimeOfDay Time() override {
    log += 'T';
    return FakeClock::Time();
  }
  CalendarDate Date() override {
    log += 'D';
    return FakeClock::Date();
  }
  std::string log;
};

// Members are built in the order they are declared: files, heap and clock have to exist before an
// image that refers to them, and such an image has to be gone before they are.
class CreationTest : public ::testing::Test {
 protected:
  // Builds the boot sector that creation should produce. The serial number in it depends on the
  // time, so the clock used here is set to the fixture's time; being a separate clock, it adds
  // nothing to the fixture's log.
  std::vector<uint8_t> Expected(uint8_t heads, uint8_t sectors_per_track, uint8_t cylinders) {
    std::vector<uint8_t> boot(512);
    FakeClock same_time(clock.time, clock.date);
    MakeBootSector(boot.data(), trax::Geometry::OfCylinders(cylinders, heads, sectors_per_track),
                   same_time);
    return boot;
  }
  // Gives a reference to the fake's content, not a copy. Tests that compare across a later
  // creation or write-back copy it into a Bytes value first.
  const FakeFileSystem::Bytes& File() const { return files.Content(kName); }

  RecordingFileSystem files;
  ScriptedHeap heap;
  LoggingClock clock;
  // Has to stay below heap, since its initializer reads heap. Tests compare it with the total at
  // the end to show that images gave back what they took, after failed creations too.
  const int32_t heap_free_at_start = heap.TotalFree();
};

// Written out on their own, not taken from the code's tables, so a wrong row
// there shows here.
struct SizeCase {
  // Equals sectors_per_track * cylinders * heads / 2, as a sector is half a kilobyte: 8 * 40 * 1 /
  // 2 = 160 and 21 * 80 * 2 / 2 = 1680.
  uint16_t size_kb;
  uint8_t sectors_per_track;
  uint8_t cylinders;
  uint16_t sectors_per_fat;
  uint16_t root_entries;
  uint8_t heads = 2;
  uint8_t sectors_per_cluster = 1;
  uint8_t media = 0;  // 0: not checked here (the boot sector's tests check those rows)
};

// The rows from 720 on leave heads, sectors per cluster and media at their defaults. 1680 would
// fit both 20 sectors on 84 cylinders and 21 on 80; the row here settles on 21 by 80, which is why
// the 20-sector rows end at 83 cylinders.
constexpr SizeCase kSizes[] = {
    {160, 8, 40, 1, 64, 1, 1, 0xFE},
    {180, 9, 40, 2, 64, 1, 1, 0xFC},
    {320, 8, 40, 1, 112, 2, 2, 0xFF},
    {360, 9, 40, 2, 112, 2, 2, 0xFD},
    {2880, 36, 80, 9, 240, 2, 2, 0xF0},
    {720, 9, 80, 5, 112},
    {729, 9, 81, 5, 112},
    {738, 9, 82, 5, 112},
    {747, 9, 83, 5, 112},
    {756, 9, 84, 5, 112},
    {800, 10, 80, 5, 112},
    {810, 10, 81, 5, 112},
    {820, 10, 82, 5, 112},
    {830, 10, 83, 5, 112},
    {840, 10, 84, 5, 112},
    {1200, 15, 80, 7, 224},
    {1215, 15, 81, 8, 224},
    {1230, 15, 82, 8, 224},
    {1245, 15, 83, 8, 224},
    {1260, 15, 84, 8, 224},
    {1360, 17, 80, 8, 224},
    {1377, 17, 81, 8, 224},
    {1394, 17, 82, 9, 224},
    {1411, 17, 83, 9, 224},
    {1428, 17, 84, 9, 224},
    {1440, 18, 80, 9, 224},
    {1458, 18, 81, 9, 224},
    {1476, 18, 82, 9, 224},
    {1494, 18, 83, 9, 224},
    {1512, 18, 84, 9, 224},
    {1600, 20, 80, 10, 224},
    {1620, 20, 81, 10, 224},
    {1640, 20, 82, 10, 224},
    {1660, 20, 83, 10, 224},
    {1680, 21, 80, 10, 224},
    {1701, 21, 81, 10, 224},
    {1722, 21, 82, 10, 224},
    {1743, 21, 83, 11, 224},
    {1764, 21, 84, 11, 224},
};

// 12:34:56 on 22 December 2026, in the directory's packed form.
constexpr uint16_t kPackedTime = 12 * 2048 + 34 * 32 + 28;
// The year counts from 1980, so 2026 gives 46, above four bits of month and five of day. The time
// above stores seconds halved: 56 becomes 28.
constexpr uint16_t kPackedDate = 46 * 512 + 12 * 32 + 22;

// The expected volume label as a 32-byte directory entry: an 11-byte name padded with spaces,
// attribute 0x08, and the packed time and date. Bytes not set here stay zero, which covers the
// start cluster and the size.
std::vector<uint8_t> LabelEntry() {
  std::vector<uint8_t> e(32, 0);
  std::memcpy(e.data(), "IMG 2_0D   ", 11);
  e[11] = 0x08;
  StoreLe16(&e[22], kPackedTime);
  StoreLe16(&e[24], kPackedDate);
  return e;
}

// True for a count of 0, which the fill test uses on an empty file.
bool AllBytes(const uint8_t* first, size_t count, uint8_t value) {
  return std::all_of(first, first + count, [&](uint8_t b) { return b == value; });
}

TEST_F(CreationTest, EverySizeIsMadeByteExactToTheLayout) {
  // Catches a format that was added to the code's table without a row here.
  EXPECT_EQ(SizedFormats().size(), std::size(kSizes));
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.size_kb);
    // Init takes the size by reference and may rewrite it, so it gets a copy. An unchanged value
    // afterwards means that the size was found and 1440 was not put in its place.
    uint16_t size_kb = c.size_kb;
    DiskImage image(files, heap, clock);
    image.Init(kName, kOpenCreate, size_kb);
    ASSERT_EQ(image.Status, 0);
    EXPECT_EQ(size_kb, c.size_kb);
    EXPECT_EQ(image.ImageKind, kKindRaw);
    EXPECT_EQ(image.DataOffset, 0);
    EXPECT_EQ(image.CachedTrack, -1);

    const FakeFileSystem::Bytes& f = File();
    // Has to stop the test on a mismatch, because the checks below index into the content at
    // offsets derived from this size.
    ASSERT_EQ(f.size(), c.size_kb * 1024u);
    const std::vector<uint8_t> boot = Expected(c.heads, c.sectors_per_track, c.cylinders);
    EXPECT_TRUE(std::equal(boot.begin(), boot.end(), f.begin()));
    EXPECT_TRUE(std::equal(boot.begin(), boot.end(), image.BootSector));
    EXPECT_EQ(f[0x00D], c.sectors_per_cluster);
    EXPECT_EQ(LoadLe16(&f[0x011]), c.root_entries);
    EXPECT_EQ(LoadLe16(&f[0x013]), c.sectors_per_track * c.cylinders * c.heads);
    if (c.media != 0) {
      EXPECT_EQ(f[0x015], c.media);
    }
    EXPECT_EQ(LoadLe16(&f[0x016]), c.sectors_per_fat);
    EXPECT_EQ(LoadLe16(&f[0x018]), c.sectors_per_track);
    EXPECT_EQ(LoadLe16(&f[0x01A]), c.heads);

    const size_t fat_bytes = c.sectors_per_fat * 512u;
    // The layout is boot sector, two FAT copies, root directory, data. For 1440 KB the FATs take 2
    // * 4608 bytes, so the root starts at 9728 and, after 224 entries of 32 bytes, the data starts
    // at 16896.
    const size_t root_at = 512 + 2 * fat_bytes;
    const size_t data_at = root_at + c.root_entries * 32u;
    // Each copy: the media byte and the end-of-chain mark in the two
    // reserved entries, every cluster free.
    for (size_t copy = 0; copy < 2; ++copy) {
      const uint8_t* fat = &f[512 + copy * fat_bytes];
      EXPECT_EQ(fat[0], f[0x015]) << "copy " << copy;
      EXPECT_EQ(fat[1], 0xFF);
      EXPECT_EQ(fat[2], 0xFF);
      EXPECT_TRUE(AllBytes(fat + 3, fat_bytes - 3, 0x00)) << "copy " << copy;
    }
    const std::vector<uint8_t> label = LabelEntry();
    EXPECT_TRUE(std::equal(label.begin(), label.end(), f.begin() + static_cast<long>(root_at)));
    // The label is the first root entry; the remaining entries have to be zero, which marks them
    // as unused.
    EXPECT_TRUE(AllBytes(&f[root_at + 32], c.root_entries * 32u - 32, 0x00));
    EXPECT_TRUE(AllBytes(&f[data_at], f.size() - data_at, 0xF6));

    const int32_t track_size = c.sectors_per_track * 512;
    const int track_count = c.cylinders * c.heads;
    // The table has a fixed length, longer than most formats need. Entries past the last track
    // hold the file size as their position and a size of 0.
    for (int t = 0; t < kTrackSides; ++t) {
      SCOPED_TRACE(t);
      if (t < track_count) {
        EXPECT_EQ(image.TrackTable[t].Position, t * track_size);
        EXPECT_EQ(image.TrackTable[t].Size, track_size);
      } else {
        EXPECT_EQ(image.TrackTable[t].Position, static_cast<int32_t>(f.size()));
        EXPECT_EQ(image.TrackTable[t].Size, 0);
      }
    }
    image.Done();
    EXPECT_EQ(image.Status, 0);
  }
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
  EXPECT_EQ(files.OpenHandles(), 0);
}

TEST_F(CreationTest, TrackTableEdgesOfTheLargestAndSmallestSizes) {
  // The largest track count in the table: 84 cylinders by 2 heads is 168 tracks, each of 21 * 512
  // = 10752 bytes.
  uint16_t size_kb = 1764;
  DiskImage big(files, heap, clock);
  big.Init(kName, kOpenCreate, size_kb);
  ASSERT_EQ(big.Status, 0);
  EXPECT_EQ(big.TrackCount(), 168);
  EXPECT_EQ(big.TrackTable[167].Position, 167 * 10752);
  EXPECT_EQ(big.TrackTable[167].Size, 10752);
  big.Done();

  size_kb = 720;
  DiskImage small(files, heap, clock);
  small.Init(kName, kOpenCreate, size_kb);
  ASSERT_EQ(small.Status, 0);
  EXPECT_EQ(small.TrackCount(), 160);
  // 9 * 512 = 4608 bytes a track; 160 of them end at 737280, the position that the unused entries
  // below hold.
  EXPECT_EQ(small.TrackTable[159].Position, 159 * 4608);
  for (int t = 160; t < kTrackSides; ++t) {
    EXPECT_EQ(small.TrackTable[t].Position, 737280);
    EXPECT_EQ(small.TrackTable[t].Size, 0);
  }
  small.Done();
}

TEST_F(CreationTest, SizesOutsideTheTableMakeA1440KImageAndSaySo) {
  uint16_t size_kb = 1440;
  DiskImage reference(files, heap, clock);
  reference.Init(kName, kOpenCreate, size_kb);
  ASSERT_EQ(reference.Status, 0);
  reference.Done();
  // A copy, because the creations below replace the content under this name.
  const FakeFileSystem::Bytes made_for_1440 = File();

  // A size between two rows, zero, one above a valid size, and the largest 16-bit value.
  for (uint16_t asked : {uint16_t{1000}, uint16_t{0}, uint16_t{1681}, uint16_t{65535}}) {
    SCOPED_TRACE(asked);
    size_kb = asked;
    DiskImage image(files, heap, clock);
    image.Init(kName, kOpenCreate, size_kb);
    EXPECT_EQ(image.Status, 0);
    EXPECT_EQ(size_kb, 1440);
    image.Done();
    // Compares the serial number and the label's time as well, so it depends on the clock giving
    // the same time to each creation.
    EXPECT_EQ(File(), made_for_1440);
  }
}

TEST_F(CreationTest, The1680SizeIsTwentyOneSectorsOnEightyCylinders) {
  uint16_t size_kb = 1680;
  DiskImage image(files, heap, clock);
  image.Init(kName, kOpenCreate, size_kb);
  ASSERT_EQ(image.Status, 0);
  EXPECT_EQ(LoadLe16(image.BootSector + 0x018), 21);
  // 21 * 80 * 2 = 3360. 20 sectors on 84 cylinders would give the same total, so the sectors per
  // track above and the track count below are what tell the two apart.
  EXPECT_EQ(LoadLe16(image.BootSector + 0x013), 3360);
  EXPECT_EQ(image.TrackSize(), 10752);
  EXPECT_EQ(image.TrackCount(), 160);
  image.Done();
}

TEST_F(CreationTest, A1440KImageGoesOutInTheseWrites) {
  uint16_t size_kb = 1440;
  DiskImage image(files, heap, clock);
  image.Init(kName, kOpenCreate, size_kb);
  ASSERT_EQ(image.Status, 0);
  // Boot sector, two FATs of 9 * 512, the label entry, and the rest of the root: 224 * 32 - 32 =
  // 7136. The data area is 1474560 - 16896 = 1457664 bytes, which is 44 pieces of 32768 and a last
  // one of 15872.
  std::vector<uint32_t> expected = {512, 4608, 4608, 32, 7136};
  expected.insert(expected.end(), 44, 32768);
  expected.push_back(15872);
  EXPECT_EQ(files.write_sizes, expected);
  image.Done();
}

TEST_F(CreationTest, TheLabelReadsDateTimeDateAndTheTimeOnlyOnceOnAQuietDay) {
  uint16_t size_kb = 720;
  DiskImage image(files, heap, clock);
  image.Init(kName, kOpenCreate, size_kb);
  ASSERT_EQ(image.Status, 0);
  // The boot sector's serial number reads the time first; then the label.
  EXPECT_EQ(clock.log, "TDTD");
  image.Done();
}

// A clock that moves on one hundredth of a second at every reading, time
// or date, from 23:59:59.97 on 31 December 2026: midnight falls between two
// readings, and which two depends on `readings_before_midnight`.
class MidnightClock : public Clock {
 public:
  explicit MidnightClock(int readings_before_midnight) : left_(readings_before_midnight) {}
  TimeOfDay Time() override {
    const bool before = Tick();
    return before ? TimeOfDay{23, 59, 59, 97} : TimeOfDay{0, 0, 0, 1};
  }
  CalendarDate Date() override {
    const bool before = Tick();
    return before ? CalendarDate{2026, 12, 31} : CalendarDate{2027, 1, 1};
  }
  int64_t UtcSeconds() override { return 0; }
  uint64_t MonotonicHundredths() override { return 0; }
  void Pause(uint32_t /*milliseconds*/) override {}

 private:
  // Time and Date share this count, so it numbers readings of either kind. With 2, readings 0 and
  // 1 fall before midnight and reading 2 after it; the count then goes on below zero and the
  // answer stays false.
  bool Tick() { return left_-- > 0; }
  int left_;
};

// The label entry of a new 720 KB image made on `clock`: after the boot
// sector and two FATs of 5 sectors.
std::vector<uint8_t> LabelMadeAt(Clock& clock) {
  // The file system and heap are local, so one call cannot affect the next. The entry is returned
  // as a copy because the content goes away with them.
  FakeFileSystem files;
  ScriptedHeap heap;
  uint16_t size_kb = 720;
  DiskImage image(files, heap, clock);
  image.Init(kName, kOpenCreate, size_kb);
  EXPECT_EQ(image.Status, 0);
  image.Done();
  const uint8_t* label = files.Content(kName).data() + 512 + 2 * 5 * 512;
  return {label, label + 32};
}

// With 2 readings before midnight, the label sees 31 December, then 00:00:00, then 1 January;
// pairing the first date with that time would put the label almost a day early. With 3, both the
// first date and the time are old and only the second date is new. Either day is accepted as long
// as the time belongs to it.
TEST_F(CreationTest, TheLabelDateAndTimeAreOfOneDayWhereverMidnightFalls) {
  constexpr uint16_t kLastSecond = 23 * 2048 + 59 * 32 + 29;  // 23:59:58, two-second steps
  constexpr uint16_t kOldYearsEve = 46 * 512 + 12 * 32 + 31;
  constexpr uint16_t kFirstSecond = 0;
  constexpr uint16_t kNewYear = 47 * 512 + 1 * 32 + 1;
  // Reading 0 is the serial number's; the label's readings follow.
  for (int before = 0; before <= 5; ++before) {
    SCOPED_TRACE(before);
    MidnightClock midnight(before);
    const std::vector<uint8_t> label = LabelMadeAt(midnight);
    const uint16_t time = LoadLe16(&label[22]);
    const uint16_t date = LoadLe16(&label[24]);
    if (date == kOldYearsEve) {
      EXPECT_EQ(time, kLastSecond);
    } else {
      EXPECT_EQ(date, kNewYear);
      EXPECT_EQ(time, kFirstSecond);
    }
  }
}

TEST_F(CreationTest, TheLabelDateIsHeldInsideTheYearsAPackedDateHolds) {
  struct Case {
    CalendarDate date;
    uint16_t packed;
  };
  // The packed year has seven bits, 0 to 127, for 1980 to 2107. Years outside are held at the
  // nearer end while month and day stay as they are: 4 March 2108 is stored as 4 March 2107.
  const Case cases[] = {
      {{1970, 1, 1}, 0 * 512 + 1 * 32 + 1},   {{1979, 12, 31}, 0 * 512 + 12 * 32 + 31},
      {{1980, 1, 1}, 0 * 512 + 1 * 32 + 1},   {{2107, 12, 31}, 127 * 512 + 12 * 32 + 31},
      {{2108, 3, 4}, 127 * 512 + 3 * 32 + 4}, {{65535, 6, 7}, 127 * 512 + 6 * 32 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date.year);
    FakeClock at(clock.time, c.date);
    // The returned vector is a temporary that lives to the end of the full expression, so the
    // pointer into it is still good while LoadLe16 reads.
    EXPECT_EQ(LoadLe16(&LabelMadeAt(at)[24]), c.packed);
  }
}

TEST_F(CreationTest, FillWritesPiecesOfAtMostOneTrackBuffer) {
  struct Case {
    uint32_t count;
    std::vector<uint32_t> writes;
  };
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {32768, {32768}},
      {32769, {32768, 1}},
      {3 * 32768 + 5, {32768, 32768, 32768, 5}},
  };
  // Starts with a value other than the fill, so bytes that WriteFill did not set would show. It is
  // put back after each case for the same reason.
  std::vector<uint8_t> buffer(32768, 0x11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    files.write_sizes.clear();
    FileStream s(files);
    s.Init(kName, kOpenCreate);
    WriteFill(s, buffer.data(), 0xF6, c.count);
    EXPECT_EQ(s.Status, 0);
    EXPECT_EQ(files.write_sizes, c.writes);
    EXPECT_TRUE(AllBytes(buffer.data(), buffer.size(), 0xF6));  // also for a count of 0
    EXPECT_EQ(File().size(), c.count);
    EXPECT_TRUE(AllBytes(File().data(), File().size(), 0xF6));
    std::fill(buffer.begin(), buffer.end(), 0x11);
    s.Done();
  }
}

TEST_F(CreationTest, FillStopsAtTheFirstFailedPiece) {
  std::vector<uint8_t> buffer(32768);
  FileStream s(files);
  s.Init(kName, kOpenCreate);
  // Refuses the second write with code 29. The fake numbers writes from its own start, and it is
  // new in this test, so 2 needs no offset.
  files.fail_write = {2, 29};
  WriteFill(s, buffer.data(), 0, 4 * 32768);
  EXPECT_EQ(s.Status, -1);
  EXPECT_EQ(s.ErrorInfo, 29);
  // Four pieces were asked for: the first succeeded, the second was refused, and the other two
  // were not tried.
  EXPECT_EQ(files.write_sizes.size(), 2u);
  s.Done();

  // A stream that has failed already writes nothing.
  files.write_sizes.clear();
  WriteFill(s, buffer.data(), 0, 5);
  EXPECT_TRUE(files.write_sizes.empty());
}

// Where a full disk stops creation: in the boot sector, a FAT copy, the
// label, the root directory fill, the data area fill.
TEST_F(CreationTest, FullDiskStopsCreationAndKeepsWhatWasWritten) {
  // In a 1440 KB image the first FAT spans 512 to 5119, the label 9728 to 9759, the root fill runs
  // up to 16895 and the data follows. So 9740 cuts the label after 12 bytes, and 1474559 lacks
  // just the last byte of the image.
  for (int64_t room : {int64_t{100}, int64_t{3000}, int64_t{9740}, int64_t{12000}, int64_t{1000000},
                       int64_t{1474559}}) {
    SCOPED_TRACE(room);
    files.free_space = room;
    files.write_sizes.clear();
    // Not a listed size, so the later check for 1440 shows that the caller's value is rewritten
    // even when creation then fails.
    uint16_t size_kb = 1000;
    DiskImageDir image(files, heap, clock);
    image.Init(kName, kOpenCreate, size_kb);
    EXPECT_EQ(image.Status, -4);
    // 60000 lies above the signed 16-bit range, where it would read as -5536, so the comparison is
    // made unsigned.
    EXPECT_EQ(static_cast<uint16_t>(image.ErrorInfo), 60000);
    EXPECT_EQ(size_kb, 1440);  // already rewritten
    EXPECT_EQ(LoadLe16(image.BootSector + 0x013), 2880);
    EXPECT_EQ(image.CachedTrack, -1);
    // The track table stays empty unless creation succeeds, although the boot sector in memory is
    // already complete, even with room for just 100 bytes of it.
    EXPECT_TRUE(std::all_of(std::begin(image.TrackTable), std::end(image.TrackTable),
                            [](const TrackEntry& e) { return e.Position == 0 && e.Size == 0; }));
    // After a successful creation, Done of this class writes the FATs and the root directory back.
    // After a failure it must not, or it would write to a partial image.
    const size_t writes_at_failure = files.write_sizes.size();
    image.Done();
    EXPECT_EQ(image.Status, -4);
    EXPECT_EQ(files.write_sizes.size(), writes_at_failure);  // no write-back
    EXPECT_EQ(File().size(), static_cast<size_t>(room));
    EXPECT_EQ(files.OpenHandles(), 0);
  }
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
}

// A file size limit on the real file system, as `ulimit -f` sets it: the
// write that crosses it comes up short. Run in a child so the limit stays
// there; SIGXFSZ is ignored as the programs ignore it.
TEST(CreationOnRealFilesTest, FileSizeLimitStopsCreationAndKeepsThePart) {
  TempDir dir;
  const std::string path = dir.File("limited.img");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process, and the child would die before the write could
    // return short.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      100 * 1024, 100 * 1024
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    PosixFileSystem files;
    ScriptedHeap heap;
    FakeClock clock;
    DiskImageDir image(files, heap, clock);
    uint16_t size_kb = 1440;
    image.Init(path, kOpenCreate, size_kb);
    const bool failed_short = image.Status == -4 && static_cast<uint16_t>(image.ErrorInfo) == 60000;
    const bool table_empty = image.TrackTable[0].Size == 0 && image.TrackTable[0].Position == 0;
    image.Done();
    // Leaves without running destructors or exit handlers, so the child neither removes the
    // directory that the parent still needs nor runs the test framework's shutdown. The exit code
    // carries the result, since a failed expectation in the child would not reach the parent.
    _exit(failed_short && table_empty && image.Status == -4 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The limit of 102400 bytes falls in the third data piece, which starts at 16896 + 2 * 32768 =
  // 82432. The last byte kept is therefore a data fill byte, and the boot sector's signature is
  // there as well.
  EXPECT_EQ(std::filesystem::file_size(path), 100u * 1024);
  const std::vector<uint8_t> kept = ReadFileBytes(path);
  EXPECT_EQ(kept[510], 0x55);
  EXPECT_EQ(kept.back(), 0xF6);
}

TEST_F(CreationTest, RefusedWriteOrSeekIsTheStreamsFailure) {
  struct Case {
    uint32_t fail_write_at, fail_seek_at;
    int16_t info;
  };
  // The fourth write is the label; the first seek is the one back to 0.
  for (const Case& c : {Case{4, 0, 19}, Case{0, 1, 21}}) {
    SCOPED_TRACE(c.info);
    // The fake's counters run on across both cases, so the target is relative to the writes made
    // so far; 0 names no write. A refused operation gives status -1 with the fake's code, while a
    // short write gives -4.
    files.fail_write = {c.fail_write_at == 0 ? 0 : files.writes + c.fail_write_at, 19};
    files.fail_seek = {c.fail_seek_at == 0 ? 0 : files.seeks + c.fail_seek_at, 21};
    uint16_t size_kb = 720;
    DiskImage image(files, heap, clock);
    image.Init(kName, kOpenCreate, size_kb);
    EXPECT_EQ(image.Status, -1);
    EXPECT_EQ(image.ErrorInfo, c.info);
    EXPECT_EQ(image.TrackTable[0].Size, 0);
    image.Done();
  }
}

TEST_F(CreationTest, WriteBackAtDoneLeavesTheNewImageAsItWas) {
  for (uint16_t asked : {uint16_t{720}, uint16_t{1440}, uint16_t{1764}}) {
    SCOPED_TRACE(asked);
    uint16_t size_kb = asked;
    DiskImageDir image(files, heap, clock);
    image.Init(kName, kOpenCreate, size_kb);
    ASSERT_EQ(image.Status, 0);
    const FakeFileSystem::Bytes made = File();
    const std::vector<uint8_t> label = LabelEntry();
    EXPECT_TRUE(std::equal(label.begin(), label.end(), image.RootDirBuffer));
    // Drops the writes of creation, so that what is recorded from here on comes from Done.
    files.write_sizes.clear();
    image.Done();
    EXPECT_EQ(image.Status, 0);
    EXPECT_FALSE(files.write_sizes.empty());  // FATs and root directory went back
    // The write-back did happen, so equal content means that the FATs and root directory held in
    // memory match what creation put in the file.
    EXPECT_EQ(File(), made);
  }
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
}

TEST_F(CreationTest, NewImageOpensAsARawImageOfItsGeometry) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.size_kb);
    uint16_t size_kb = c.size_kb;
    DiskImageDir made(files, heap, clock);
    made.Init(kName, kOpenCreate, size_kb);
    made.Done();
    ASSERT_EQ(made.Status, 0);

    DiskImageDir image(files, heap, clock);
    // Most rows differ from 1440, so the geometry checked below has to come from the file and not
    // from this argument.
    size_kb = 1440;
    image.Init(kName, kOpenRead, size_kb);
    ASSERT_EQ(image.Status, 0);
    EXPECT_EQ(image.ImageKind, kKindRaw);
    EXPECT_EQ(image.DataOffset, 0);
    EXPECT_EQ(image.TrailingBytes, 0);
    EXPECT_EQ(image.TrackSize(), c.sectors_per_track * 512);
    EXPECT_EQ(image.TrackCount(), c.cylinders * c.heads);
    EXPECT_EQ(image.FatSize(), c.sectors_per_fat * 512);
    EXPECT_EQ(image.FatBuffer[0], image.BootSector[0x015]);
    EXPECT_EQ(image.FatBuffer[1], 0xFF);
    EXPECT_EQ(image.FatBuffer[2], 0xFF);
    EXPECT_TRUE(AllBytes(image.FatBuffer + 3, image.FatSize() - 3, 0));
    // The attribute byte of the first root entry, which marks it as the volume label.
    EXPECT_EQ(image.RootDirBuffer[11], 0x08);
    image.Done();
    EXPECT_EQ(image.Status, 0);
  }
}

}  // namespace
}  // namespace trax::testing
