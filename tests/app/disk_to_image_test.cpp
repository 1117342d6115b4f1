/*
 * Runs DiskToImage in process against fake drives, files and a fake console, and checks the exit
 * value, the bytes left in the image file and the exact screen text. DiskCopy prepares one run
 * with a disk in drive A; a test then changes the fakes to provoke a failure and calls Copy. A
 * copy that finishes gives -1, any other value is the code it ended with, and negative codes
 * appear as 16-bit values, -7 as 65529. The last part checks CheckDiskGeometry alone, with a table
 * of boot sector values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/copy.h"
#include "app/copy_limits.h"
#include "image/bpb.h"
#include "support/copy_fixture.h"
#include "util/le.h"

namespace trax {
namespace {

using testing::CopyFixture;
using testing::FakeDiskDevice;
using testing::FakeFileSystem;
using testing::MakeFatDisk;
using testing::ProgressText;
using testing::RunCopy;

// 4608 bytes, the unit in which the tests count what reached the image file.
constexpr size_t kSide = 9 * 512;  // track side of the 9-sector test disk

// One in-process run of the copy on a fresh platform; drive A holds a
// 9-sector, 2-head disk of `cylinders` cylinders.
struct DiskCopy {
  // The defaults give 40 x 2 x 9 = 720 sectors, that is 80 track sides or 368640 bytes. A total
  // that is no multiple of 9 leaves an incomplete last side.
  explicit DiskCopy(uint8_t cylinders = 40, uint16_t total = 720, uint16_t heads = 2) {
    f.drives.a = FakeDiskDevice(9, cylinders, heads == 1 ? 1 : 2);
    // Must follow the assignment above, which replaces the whole device, its bytes included.
    f.drives.a.bytes = MakeFatDisk(9, cylinders, total, heads);
  }
  // The whole copy runs inside this call, so the fakes have to be prepared before it.
  int Copy(const std::string& source = "A:", const std::string& destination = "OUT.IMG") {
    return RunCopy([&] { DiskToImage(f.platform, source, destination); });
  }
  // What the image must hold after `count` sides. The count may not exceed the sides on the disk,
  // or the range runs past the end of the bytes.
  std::vector<uint8_t> Sides(size_t count) const {
    return {f.drives.a.bytes.begin(),
            f.drives.a.bytes.begin() + static_cast<std::ptrdiff_t>(count * kSide)};
  }
  // The visible part of the last progress text written.
  std::string LastProgress() const {
    // A progress text overwrites the one before it by way of 23 backspaces, so the last backspace
    // in the output stands right before the newest text. Without any backspace no progress was
    // shown, and the result is empty.
    size_t at = f.console.output.rfind('\b');
    return at == std::string::npos ? "" : f.console.output.substr(at + 1, 23);
  }
  bool Shows(const std::string& text) const {
    return f.console.output.find(text) != std::string::npos;
  }
  bool EndsWith(const std::string& text) const { return f.console.output.ends_with(text); }
  CopyFixture f;
};

TEST(DiskToImageTest, CopiesEverySideInOrderAndShowsTheGeometry) {
  DiskCopy r;
  // The lower-case letter and the path with ".." check that the screen shows the drive as "A:" and
  // the resolved full name.
  EXPECT_EQ(r.Copy("a:", "sub/../Out.img"), -1);
  EXPECT_EQ(r.f.files.Content("Out.img"), r.f.drives.a.bytes);
  EXPECT_EQ(r.f.console.lines_read, 1);
  EXPECT_TRUE(r.Shows("A:   ->   /fake/Out.img\r\n\r\n\r\n"));
  EXPECT_TRUE(
      r.Shows("   *** Spuren:               40\r\n"
              "   *** Sektoren pro Spur:     9\r\n"
              "   *** Seiten:                2\r\n\r\n\r\n"));
  EXPECT_EQ(r.f.files.OpenHandles(), 0);
}

TEST(DiskToImageTest, ReadFailureOnSideKLeavesExactlyKSides) {
  // The first side, an odd one, one further in and the last of the 80. With k = 0 the boot sector
  // still reads, so the file is made and stays behind with 0 bytes.
  for (uint16_t k : std::initializer_list<uint16_t>{0, 1, 7, 79}) {
    SCOPED_TRACE(k);
    DiskCopy r;
    r.f.drives.a.fail_read_side = k;
    EXPECT_EQ(r.Copy(), 100);
    EXPECT_EQ(r.f.files.Content("OUT.IMG"), r.Sides(k));
    // The progress text names the side being tried, so it already shows side k while the file
    // holds only the k sides before it. For k = 7 that is 7 x 4608 = 32256 bytes.
    EXPECT_EQ(r.LastProgress(), ProgressText(k));
    EXPECT_TRUE(
        r.EndsWith(ProgressText(k) + "\r\n\r\nFehler beim Lesen vom Laufwerk A:\r\n\r\n\r\n"));
    EXPECT_EQ(r.f.console.errors, "Die unvollständige Datei /fake/OUT.IMG bleibt erhalten (" +
                                      std::to_string(k * kSide) +
                                      " Bytes); traximg rescue A: NEU.img liest um fehlerhafte "
                                      "Sektoren herum.\r\n");
    EXPECT_EQ(r.f.files.OpenHandles(), 0) << "the file is closed before the end";
  }
}

// Stops asked for while the file is written: the track side under way is
// finished, then the line is ended and the partial file named; a hang-up
// is told nothing.
class StopAfter : public Interrupts {
 public:
  StopAfter(int checks, Interruption kind) : checks_(checks), kind_(kind) {}
  void Hold() override { held = true; }
  // With checks_ = 3 the first three calls count down to 0 and answer kNone; the fourth reaches -1
  // and answers the kind, as do the calls after it.
  Interruption Pending() override { return --checks_ < 0 ? kind_ : Interruption::kNone; }
  bool held = false;

 private:
  int checks_;
  Interruption kind_;
};

TEST(DiskToImageTest, InterruptedCopyEndsTheLineAndNamesThePartialFile) {
  for (Interruption kind : {Interruption::kInterrupt, Interruption::kHangUp}) {
    DiskCopy r;
    // The copy asks before it starts a side: three checks pass and sides 0 to 2 are written, then
    // the fourth stops it. That is why the file holds three sides and the progress line still
    // shows side 2.
    StopAfter stop(3, kind);
    // The fixture's Platform takes a pointer, so `stop` has to live until the copy has ended.
    r.f.platform.interrupts = &stop;
    EXPECT_EQ(r.Copy(), 255);
    EXPECT_TRUE(stop.held);
    EXPECT_EQ(r.f.files.Content("OUT.IMG"), r.Sides(3));
    if (kind == Interruption::kHangUp) {
      EXPECT_EQ(r.LastProgress(), ProgressText(2));
      EXPECT_FALSE(r.EndsWith("\n")) << "nothing more for a terminal gone";
      EXPECT_EQ(r.f.console.errors, "");
      continue;
    }
    EXPECT_EQ(r.LastProgress(), ProgressText(2));
    EXPECT_TRUE(r.EndsWith("\r\n")) << "the progress line ended";
    EXPECT_EQ(r.f.console.errors,
              "Die unvollständige Datei /fake/OUT.IMG bleibt erhalten (" +
                  std::to_string(3 * kSide) +
                  " Bytes); traximg rescue A: NEU.img liest um fehlerhafte Sektoren herum.\r\n");
  }
}

// A single-sided disk (180 KB: 40 x 1 x 9) has no head 1: track side n is
// cylinder n, head 0, in the reads and in the progress line.
TEST(DiskToImageTest, SingleSidedDiskIsReadFromHeadZeroCylinderBySide) {
  DiskCopy r(40, 360, 1);
  EXPECT_EQ(r.Copy(), -1);
  EXPECT_TRUE(r.Shows("   *** Spuren:               40\r\n"));
  EXPECT_TRUE(r.Shows("   *** Seiten:                1\r\n"));
  // ASSERT, not EXPECT: the loop below indexes up to transfer 40 and would run past a shorter
  // list.
  ASSERT_EQ(r.f.drives.a.transfers.size(), 41u);  // the boot sector, then 40 sides
  for (size_t i = 0; i < 40; ++i) {
    const FakeDiskDevice::Transfer& t = r.f.drives.a.transfers[i + 1];
    EXPECT_EQ(t.head, 0) << i;
    EXPECT_EQ(t.cylinder, i) << i;
  }
  EXPECT_TRUE(r.Shows(std::string(23, '\b') + ProgressText(39, 1)));
  EXPECT_EQ(ProgressText(39, 1), "Seite:  0  , Spur:  39 ");
  EXPECT_EQ(r.f.files.Content("OUT.IMG"), r.f.drives.a.bytes);
}

TEST(DiskToImageTest, DropsTheIncompleteLastSideAndCopiesAnOddLastSide) {
  // 715 sectors. The 79 whole sides are numbers 0 to 78, and side 78 is cylinder 39, head 0, so
  // the last cylinder is read on one head only.
  DiskCopy r(40, 9 * 79 + 4);  // 79 whole sides and four sectors more
  EXPECT_EQ(r.Copy(), -1);
  EXPECT_EQ(r.f.files.Content("OUT.IMG"), r.Sides(79));
  // The screen counts whole cylinders, 715 / 18 = 39, although a 40th is read in part.
  EXPECT_TRUE(r.Shows("   *** Spuren:               39\r\n"));
  EXPECT_EQ(r.f.drives.a.transfers.back().head, 0);
  EXPECT_EQ(r.f.drives.a.transfers.back().cylinder, 39);
}

TEST(DiskToImageTest, DriveBReadsEverythingFromDriveOne) {
  DiskCopy r;
  // The disk moves to B before A is replaced by an empty device; the other order would lose it.
  // Any access to A would then show up in its transfers.
  r.f.drives.b = r.f.drives.a;
  r.f.drives.a = FakeDiskDevice();
  EXPECT_EQ(r.Copy("b:"), -1);
  EXPECT_TRUE(r.f.drives.a.transfers.empty());
  // The boot sector, then 80 sides.
  EXPECT_EQ(r.f.drives.b.transfers.size(), 81u);
  EXPECT_EQ(r.f.files.Content("OUT.IMG"), r.f.drives.b.bytes);
  EXPECT_TRUE(r.Shows("Laufwerk B:\r\n"));
}

TEST(DiskToImageTest, WriteFailureEndsWithTheFilesCode) {
  DiskCopy r;
  // One write is made for each side, so the third write fails with code 160 after two sides are in
  // the file, while the progress already shows side 2.
  r.f.files.fail_write = {3, 160};  // the third side
  EXPECT_EQ(r.Copy(), 160);
  EXPECT_EQ(r.f.files.Content("OUT.IMG"), r.Sides(2));
  EXPECT_TRUE(
      r.EndsWith(ProgressText(2) + "\r\nFehler beim Schreiben auf Peripheriegerät\r\n\r\n"));
}

TEST(DiskToImageTest, ShortWriteEndsWithMinusNineAndKeepsWhatWasWritten) {
  DiskCopy r;
  // Room for five sides and 100 bytes: the sixth write stores 100 of its 4608 bytes. A short count
  // without an error code is a failure of its own, -9, and the file keeps all 23140 bytes.
  r.f.files.free_space = static_cast<int64_t>(5 * kSide + 100);
  EXPECT_EQ(r.Copy(), 65527);  // -9
  EXPECT_EQ(r.f.files.Content("OUT.IMG").size(), 5 * kSide + 100);
  EXPECT_TRUE(r.EndsWith(ProgressText(5) + "\r\nUnbekannter Fehler\r\n\r\n"));
}

// Success means stored: the image and then its new name are forced onto
// storage before the closing text; a sync that fails is the file's write
// failure, and the closing text never comes.
TEST(DiskToImageTest, TheImageAndItsFolderAreSyncedBeforeTheClosingText) {
  DiskCopy r;
  EXPECT_EQ(r.Copy(), -1);
  EXPECT_EQ(r.f.files.storage_log,
            (std::vector<std::string>{"sync /fake/OUT.IMG", "sync folder /fake"}));
  EXPECT_TRUE(r.EndsWith("Wiederherstellung abgeschlossen.\r\n\r\n"));
  // The first key makes the sync of the file fail, the second that of its folder. Both come after
  // the last write, so the image is complete in either case although the run fails.
  for (const char* failing : {"/fake/OUT.IMG", "/fake/"}) {
    SCOPED_TRACE(failing);
    DiskCopy f;
    f.f.files.fail_sync[failing] = 160;
    EXPECT_EQ(f.Copy(), 160);
    EXPECT_FALSE(f.Shows("Wiederherstellung abgeschlossen."));
    EXPECT_TRUE(f.EndsWith("\r\nFehler beim Schreiben auf Peripheriegerät\r\n\r\n"));
    EXPECT_EQ(f.f.files.Content("OUT.IMG"), f.f.drives.a.bytes);
  }
}

// Another program holds the drive: refused before the prompt, nothing made.
TEST(DiskToImageTest, ADriveHeldByAnotherProgramIsNotReady) {
  DiskCopy r;
  r.f.drives.held_elsewhere = true;
  EXPECT_EQ(r.Copy("b:"), 152);
  // Drive B is number 1. The claim is made once and its refusal ends the run, with no sector read.
  EXPECT_EQ(r.f.drives.claims, (std::vector<std::pair<uint8_t, bool>>{{1, false}}));
  EXPECT_FALSE(r.f.files.Exists("OUT.IMG"));
  EXPECT_EQ(r.f.console.lines_read, 0);
  EXPECT_TRUE(r.f.drives.b.transfers.empty());
  EXPECT_TRUE(r.EndsWith("\r\nLaufwerk B: nicht bereit\r\n\r\n"));
}

TEST(DiskToImageTest, CreateFailureEndsWithTheFilesCode) {
  struct Case {
    uint16_t dos_error;
    int exit_value;
    std::string text;
  };
  const Case cases[] = {{150, 150, "Diskette /fake/OUT.IMG ist schreibgeschützt"},
                        {5, 5, "Zugriff auf Datei /fake/OUT.IMG verweigert"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_error);
    DiskCopy r;
    r.f.files.fail_open["/fake/OUT.IMG"] = c.dos_error;
    EXPECT_EQ(r.Copy(), c.exit_value);
    // The "   2" is the end of the geometry display, the number of sides. The text matched from
    // there shows that the create fails after the geometry and before any progress.
    EXPECT_TRUE(r.EndsWith("   2\r\n\r\n\r\n\r\n" + c.text + "\r\n\r\n"));
    EXPECT_EQ(r.f.drives.a.transfers.size(), 1u) << "only the boot sector was read";
  }
}

// A file that appears between the existence test and the create is not
// overwritten.
class LateFileSystem : public FakeFileSystem {
 public:
  Attributes GetAttributes(const std::string& name) override {
    Attributes real = FakeFileSystem::GetAttributes(name);
    // Only the first question is told that the name is free; later ones get the real answer. The
    // base class is asked each time, so its own behaviour stays the same.
    return ++asked == 1 ? Attributes{} : real;
  }
  int asked = 0;
};

TEST(DiskToImageTest, FileThatAppearsAfterTheTestIsKept) {
  DiskCopy r;
  LateFileSystem files;
  files.AddFile("OUT.IMG", {1, 2, 3});
  // A Platform of its own, because the fixture's one uses the fixture's files; console, clock,
  // heap and drives are still shared with `r`.
  Platform platform{files, r.f.console, r.f.clock, r.f.heap, r.f.drives};
  // 65529 is -7, the same code as for a file that was there from the start.
  EXPECT_EQ(RunCopy([&] { DiskToImage(platform, "A:", "OUT.IMG"); }), 65529);
  EXPECT_EQ(files.Content("OUT.IMG"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(r.EndsWith("   2\r\n\r\n\r\nDie Datei /fake/OUT.IMG existiert bereits.\r\n\r\n\r\n"));
}

// The system reports an existing directory to an exclusive create as an
// existing name; it is still refused as a directory.
class DirectoryExistsFileSystem : public FakeFileSystem {
 public:
  OpenResult Open(const std::string& name, uint16_t open_code) override {
    // Only the exclusive create of a directory's name is answered here; other opens go to the fake
    // as usual.
    if (open_code == kOpenCreateNew && GetAttributes(name).is_directory) {
      return {-1, kDosFileExists};
    }
    return FakeFileSystem::Open(name, open_code);
  }
};

TEST(DiskToImageTest, DirectoryOfThatNameIsAccessDenied) {
  DiskCopy r;
  DirectoryExistsFileSystem files;
  files.AddDirectory("OUT.IMG");
  Platform platform{files, r.f.console, r.f.clock, r.f.heap, r.f.drives};
  // The run must end with 5, access denied, and not with the 65529 of an existing file, although
  // Open reported the name as existing.
  EXPECT_EQ(RunCopy([&] { DiskToImage(platform, "A:", "OUT.IMG"); }), 5);
  EXPECT_TRUE(r.EndsWith("\r\nZugriff auf Datei /fake/OUT.IMG verweigert\r\n\r\n"));
}

TEST(DiskToImageTest, ExistingFileEndsBeforeAnythingIsAsked) {
  DiskCopy r;
  r.f.files.AddFile("OUT.IMG", {9});
  EXPECT_EQ(r.Copy(), 65529);
  // The whole output is compared, not just its end: neither the drive prompt nor the geometry may
  // come before the message.
  EXPECT_EQ(r.f.console.output, "Die Datei /fake/OUT.IMG existiert bereits.\r\n\r\n\r\n");
  EXPECT_EQ(r.f.console.lines_read, 0);
  EXPECT_TRUE(r.f.drives.a.transfers.empty());
  EXPECT_EQ(r.f.files.Content("OUT.IMG"), (std::vector<uint8_t>{9}));
}

TEST(DiskToImageTest, NoTrackBufferIsCodeEightWithAnEmptyName) {
  DiskCopy r;
  // 36864 bytes is exactly the sum that has to be exceeded, so this is the largest arena that is
  // still refused.
  HeapArena small(32768 + 4096);  // total free must exceed size + 4096
  Platform platform{r.f.files, r.f.console, r.f.clock, small, r.f.drives};
  EXPECT_EQ(RunCopy([&] { DiskToImage(platform, "A:", "OUT.IMG"); }), 8);
  // Nothing else is on the screen, so the buffer is asked for before the prompt and before the
  // drive is touched.
  EXPECT_EQ(r.f.console.output, "\r\nUnbekannter Fehler\r\n\r\n");
  EXPECT_TRUE(r.f.drives.a.transfers.empty());
}

TEST(DiskToImageTest, LetterBelowAIsRefusedBeforeAnything) {
  // '@' is the character right before 'A' and so tests the edge; '1' and ':' lie further below.
  for (const char* source : {"1:", "@:", ":", ""}) {
    SCOPED_TRACE(source);
    DiskCopy r;
    EXPECT_EQ(r.Copy(source), 15);
    EXPECT_EQ(r.f.console.output, "\r\nUngültiges Laufwerk " + std::string(source) + "\r\n\r\n");
    EXPECT_FALSE(r.f.files.Exists("OUT.IMG"));
    EXPECT_EQ(r.f.drives.other_drive_uses, 0);
    EXPECT_EQ(r.f.console.lines_read, 0);
  }
}

TEST(DiskToImageTest, UnreadableBootSectorEndsBeforeTheFileIsMade) {
  DiskCopy r;
  r.f.drives.a.present = false;
  EXPECT_EQ(r.Copy(), 100);
  // The boot sector read is repeated until seven attempts have failed. No file exists yet, so
  // unlike a failure in the middle of the copy there is no partial image to name.
  EXPECT_EQ(r.f.drives.a.transfers.size(), 7u) << "seven attempts";
  EXPECT_TRUE(r.EndsWith("<ENTER>:\r\n\r\n\r\n\r\nFehler beim Lesen vom Laufwerk A:\r\n\r\n\r\n"));
  EXPECT_FALSE(r.f.files.Exists("OUT.IMG"));
}

TEST(DiskToImageTest, BootSectorBeyondTheLimitsMakesNoFile) {
  struct Case {
    int offset;
    uint16_t value;
    const char* text;
  };
  // The disk has 720 sectors of 512 bytes, 9 to a track. A total of 8 does not fill one side and
  // is invalid; 300 sectors per track still fit into 720, but the side would be 153600 bytes,
  // which is unsupported.
  const Case cases[] = {
      {kBpbSectorsPerTrack, 0, "Ungültiger Bootsektor auf Laufwerk A:"},
      {kBpbHeads, 0, "Ungültiger Bootsektor auf Laufwerk A:"},
      {kBpbTotalSectors, 8, "Ungültiger Bootsektor auf Laufwerk A:"},
      {kBpbBytesPerSector, 4096, "Nicht unterstütztes Diskettenformat auf Laufwerk A:"},
      {kBpbSectorsPerTrack, 300, "Nicht unterstütztes Diskettenformat auf Laufwerk A:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    DiskCopy r;
    // Changes one field of the boot sector in the disk's bytes; the other fields keep their good
    // values, so the field alone decides the message.
    StoreLe16(r.f.drives.a.bytes.data() + c.offset, c.value);
    EXPECT_EQ(r.Copy(), 100);
    EXPECT_TRUE(r.EndsWith("<ENTER>:\r\n\r\n\r\n\r\n" + std::string(c.text) + "\r\n\r\n\r\n"));
    EXPECT_FALSE(r.f.files.Exists("OUT.IMG"));
    // A boot sector that reads well but is refused is not read again.
    EXPECT_EQ(r.f.drives.a.transfers.size(), 1u);
  }
}

struct GeometryCase {
  const char* name;
  // The table below fills these by position, so the order matters: bytes per sector, total,
  // sectors per track, heads.
  uint16_t bytes_per_sector, total_sectors, sectors_per_track, heads;
  DiskGeometry expected;
};

class DiskGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(DiskGeometryTest, Classifies) {
  const GeometryCase& c = GetParam();
  // Zeroed first, so that the verdict can rest only on the four values set below.
  Bpb bpb{};
  bpb.bytes_per_sector = c.bytes_per_sector;
  bpb.total_sectors = c.total_sectors;
  bpb.sectors_per_track = c.sectors_per_track;
  bpb.heads = c.heads;
  EXPECT_EQ(CheckDiskGeometry(bpb), c.expected);
}

// GoogleTest builds the test's name from this, so the names in the table must be unique and made
// of letters, digits or underscores.
std::string CaseName(const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; }

constexpr auto kOk = DiskGeometry::kCopyable;
constexpr auto kBad = DiskGeometry::kInvalid;
constexpr auto kNo = DiskGeometry::kUnsupported;

// The cases stand in pairs on both sides of a limit. A side may hold 32768 bytes: 64 x 512 fits,
// 65 x 512 = 33280 does not. Cylinders are counted rounded up and may be 256: 512 sides on 2 heads
// make 256, and 513 make 257. The total must fill at least one side, so 18 sectors pass with 18
// per track and 17 are invalid. 255 heads are accepted.
INSTANTIATE_TEST_SUITE_P(Limits, DiskGeometryTest,
                         ::testing::Values(GeometryCase{"Floppy144", 512, 2880, 18, 2, kOk},
                                           GeometryCase{"OneTrackSide", 512, 18, 18, 2, kOk},
                                           GeometryCase{"TotalBelowOneSide", 512, 17, 18, 2, kBad},
                                           GeometryCase{"NoSectorsPerTrack", 512, 2880, 0, 2, kBad},
                                           GeometryCase{"NoHeads", 512, 2880, 18, 0, kBad},
                                           GeometryCase{"NoBytesPerSector", 0, 2880, 18, 2, kBad},
                                           GeometryCase{"ManyHeadsOnlyShown", 512, 2880, 18, 255,
                                                        kOk},
                                           GeometryCase{"Sectors128", 128, 2880, 18, 2, kNo},
                                           GeometryCase{"Sectors1024", 1024, 2880, 18, 2, kNo},
                                           GeometryCase{"SideOf32768", 512, 6400, 64, 2, kOk},
                                           GeometryCase{"SideOf33280", 512, 6500, 65, 2, kNo},
                                           GeometryCase{"Spt256", 512, 65535, 256, 2, kNo},
                                           GeometryCase{"Cylinders256", 512, 512, 1, 2, kOk},
                                           GeometryCase{"Cylinders257", 512, 513, 1, 2, kNo},
                                           GeometryCase{"Cylinders32768", 512, 65535, 1, 2, kNo}),
                         CaseName);

}  // namespace
}  // namespace trax
