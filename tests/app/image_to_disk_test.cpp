/*
 * Copies disk images onto fake drives in-process and checks the bytes that arrive, the order of
 * transfers, the console text and the exit value. Each ImageCopy holds its own image, file system,
 * console and drives, so cases share no state. A successful run checks the destination, opens the
 * image, prompts once, then writes and verifies one track side at a time, flushes the disk and
 * prints the closing text. Failures are injected through fields of the fakes before Copy is
 * called. The last group tests the size limits directly, without a copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/copy.h"
#include "app/copy_limits.h"
#include "image/bpb.h"
#include "image/imd_format.h"
#include "image/unread_marker.h"
#include "support/copy_fixture.h"
#include "support/imd_fixture.h"
#include "util/le.h"
#include "util/program_end.h"

namespace trax {
namespace {

using testing::CopyFixture;
using testing::FakeDiskDevice;
using testing::MakeFatDisk;
using testing::ProgressText;
using testing::RunCopy;

constexpr size_t kSide = 9 * 512;  // track side of the 9-sector test image

// One in-process run: the file TEST.IMG holds a 9-sector image of
// `cylinders` x 2 heads; drives A and B hold blank disks of that size.
struct ImageCopy {
  // `total` should equal 9 * cylinders * heads, as 720 = 9 * 40 * 2 does, because tests compare
  // the whole disk with the whole image. The fields of `f` may still be changed between
  // construction and Copy.
  explicit ImageCopy(uint8_t cylinders = 40, uint16_t total = 720, uint16_t heads = 2)
      : image(MakeFatDisk(9, cylinders, total, heads)) {
    f.files.AddFile("TEST.IMG", image);
    f.drives.a = FakeDiskDevice(9, cylinders, heads == 1 ? 1 : 2);
    f.drives.b = FakeDiskDevice(9, cylinders, heads == 1 ? 1 : 2);
  }
  // A copy that runs to its end gives -1; one that ends early gives its exit value, such as 100 or
  // 152.
  int Copy(const std::string& destination = "A:", const std::string& source = "TEST.IMG") {
    return RunCopy([&] { ImageToDisk(f.platform, source, destination); });
  }
  // The first `count` track sides of `bytes`, for comparing a partly written disk. The vector must
  // hold at least count * 4608 bytes.
  std::vector<uint8_t> Sides(const std::vector<uint8_t>& bytes, size_t count) const {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count * kSide)};
  }
  bool EndsWith(const std::string& text) const { return f.console.output.ends_with(text); }
  std::vector<uint8_t> image;
  CopyFixture f;
};

// An IMD goes to the disk as the disk it records; each sector it never had
// becomes the unread-sector marker of its place, and standard error says
// which before the copy starts.
TEST(ImageToDiskTest, ImdWritesItsDiskWithMarkersForUnreadSectors) {
  ImageCopy r(40, 720);
  testing::Geometry g;
  g.sectors_per_track = 9;
  g.total_sectors = 720;
  // Taken from the image's own boot sector, so that the geometry given to ImdFor describes the
  // same disk as the image.
  g.sectors_per_fat = ReadBpb(r.image.data()).sectors_per_fat;
  g.root_entries = ReadBpb(r.image.data()).root_entries;
  testing::ImdRecipe recipe;
  // Keys are sector numbers counted from 0 across the disk. Both an unavailable record and a
  // missing record must end up as a marker.
  recipe.kinds = {{30, kImdUnavailable}, {31, kImdUnavailable}, {40, kImdNoRecord}};
  recipe.track_sides = 79;  // the last track side is not in the file
  r.f.files.AddFile("DISK.IMD", testing::ImdFor(r.image, g, recipe));
  EXPECT_EQ(r.Copy("A:", "DISK.IMD"), -1);
  std::vector<uint8_t> expected = r.image;
  // Puts the marker into the expected disk. The place follows from the sector number: 30 = 3 * 9 +
  // 3 is track side 3, so cylinder 1, head 1, and sector 4 counted from 1.
  auto mark = [&](uint32_t lba, uint8_t cylinder, uint8_t head, uint8_t sector) {
    UnreadSectorMarker(cylinder, head, sector, expected.data() + lba * 512);
  };
  mark(30, 1, 1, 4);
  mark(31, 1, 1, 5);
  mark(40, 2, 0, 5);
  // Track side 79, left out of the file, is cylinder 39, head 1 and covers sectors 711 to 719.
  for (uint8_t s = 0; s < 9; ++s) mark(79 * 9 + s, 39, 1, static_cast<uint8_t>(s + 1));
  EXPECT_EQ(r.f.drives.a.bytes, expected);
  // 3 single sectors and the 9 of the missing side make 12. Neighbours on one track side are
  // joined into a range, as in 4-5.
  EXPECT_EQ(r.f.console.errors,
            "12 Sektoren des Abzugs wurden nie gelesen; an ihrer Stelle steht die Markierung "
            "ungelesener Sektoren:\r\n"
            "  Spur 1, Seite 1: Sektor 4-5\r\n"
            "  Spur 2, Seite 0: Sektor 5\r\n"
            "  Spur 39, Seite 1: Sektor 1-9\r\n");
}

TEST(ImageToDiskTest, TranscriptOfACompleteCopy) {
  ImageCopy r(4, 72);  // 8 track sides
  // Given in lower case; the transcript must show the drive as "A:".
  EXPECT_EQ(r.Copy("a:"), -1);
  // The progress text at the end has 24 characters and each update starts with 23 backspaces, so
  // the cursor returns to just after the leading blank and the text is overwritten in place.
  std::string expected =
      "/fake/TEST.IMG   ->   A:\r\n\r\n\r\n"
      "Legen Sie bitte eine formatierte Diskette in das Laufwerk A:\r\n"
      "und drücken Sie <ENTER>:\r\n"
      "\r\n"
      "   *** Spuren:                4\r\n"
      "   *** Sektoren pro Spur:     9\r\n"
      "   *** Seiten:                2\r\n"
      "\r\n"
      " Seite:  0  , Spur:   0 ";
  // One update per track side, not per cylinder. The first repeats side 0 over the initial text.
  for (uint16_t i = 0; i < 8; ++i) expected += std::string(23, '\b') + ProgressText(i);
  expected += std::string(23, '\b') + "Wiederherstellung abgeschlossen.\r\n\r\n";
  EXPECT_EQ(r.f.console.output, expected);
  EXPECT_EQ(r.f.console.lines_read, 1);
  EXPECT_EQ(r.f.drives.a.bytes, r.image);
  EXPECT_EQ(r.f.files.OpenHandles(), 0);
}

// An image whose boot sector gives one head goes to a single-sided disk:
// track side n at cylinder n, head 0.
TEST(ImageToDiskTest, SingleSidedImageWritesThenVerifiesEachSideAtHeadZero) {
  ImageCopy r(79, 9 * 79, 1);  // one side given, 79 track sides
  EXPECT_EQ(r.Copy(), -1);
  EXPECT_NE(r.f.console.output.find(std::string(23, '\b') + ProgressText(78, 1)),
            std::string::npos);
  EXPECT_NE(r.f.console.output.find("   *** Spuren:               79\r\n"), std::string::npos);
  EXPECT_NE(r.f.console.output.find("   *** Seiten:                1\r\n"), std::string::npos);
  const auto& transfers = r.f.drives.a.transfers;
  // Fatal because the loop below indexes up to 2 * 78 + 1 = 157.
  ASSERT_EQ(transfers.size(), 2u * 79);
  for (size_t i = 0; i < 79; ++i) {
    SCOPED_TRACE(i);
    for (size_t j = 0; j < 2; ++j) {
      // Entry 2 * i is the write of side i and 2 * i + 1 its verify, so a side is checked before
      // the next one is written.
      const FakeDiskDevice::Transfer& t = transfers[2 * i + j];
      EXPECT_EQ(t.op, j == 0 ? FakeDiskDevice::Op::kWrite : FakeDiskDevice::Op::kVerify);
      EXPECT_EQ(t.head, 0);
      // With two heads side 3 would be cylinder 1, head 1; with one head it is cylinder 3.
      EXPECT_EQ(t.cylinder, i);
      EXPECT_EQ(t.count, 9);
    }
  }
  EXPECT_EQ(r.Sides(r.f.drives.a.bytes, 79), r.Sides(r.image, 79));
}

TEST(ImageToDiskTest, DriveLetterInEitherCaseWithOrWithoutColon) {
  for (const char* destination : {"b", "B", "b:", "B:"}) {
    SCOPED_TRACE(destination);
    ImageCopy r(4, 72);
    EXPECT_EQ(r.Copy(destination), -1);
    EXPECT_TRUE(r.f.drives.a.transfers.empty());
    EXPECT_EQ(r.f.drives.b.bytes, r.image);
    // The letter is shown in upper case, but a colon is not added when the user left it out.
    const std::string shown = std::string(destination).size() == 2 ? "B:" : "B";
    EXPECT_NE(r.f.console.output.find("Laufwerk " + shown + "\r\n"), std::string::npos);
  }
}

TEST(ImageToDiskTest, OtherDestinationsEndBeforeOpeningTheImage) {
  for (const char* destination : {"C:", "X.IMG", "B.IMG", "a.img", "1:", "", "c:", "AB", "B::"}) {
    SCOPED_TRACE(destination);
    ImageCopy r;
    // The image does not exist either. Had it been looked up first, the exit value would be 2, as
    // for a missing image.
    EXPECT_EQ(r.Copy(destination, "MISSING.IMG"), kUsageExitValue);
    // Position 2 means that just one line end comes before the usage, so no banner was printed by
    // this path.
    EXPECT_EQ(r.f.console.output.find("Gebrauch:"), 2u) << "the usage alone";
    EXPECT_NE(r.f.console.errors.find("ist kein Laufwerk"), std::string::npos);
    EXPECT_EQ(r.f.files.opens, 0u);
    EXPECT_TRUE(r.f.drives.a.transfers.empty());
    EXPECT_TRUE(r.f.drives.b.transfers.empty());
    EXPECT_EQ(r.f.drives.other_drive_uses, 0);
  }
}

TEST(ImageToDiskTest, WriteFailureOnSideKEndsWithOneHundred) {
  // The first side, one in the middle and the last of the 80.
  for (uint16_t k : std::initializer_list<uint16_t>{0, 5, 79}) {
    SCOPED_TRACE(k);
    ImageCopy r;
    r.f.drives.a.fail_write_side = k;
    EXPECT_EQ(r.Copy(), 100);
    // The progress text names side k because it is printed before the write is tried.
    EXPECT_TRUE(r.EndsWith(std::string(23, '\b') + ProgressText(k) +
                           "\r\n\r\nFehler beim Schreiben auf Laufwerk A:\r\n\r\n\r\n"));
    // Sides 0 to k - 1 are on the disk; for k = 0 this compares two empty vectors.
    EXPECT_EQ(r.Sides(r.f.drives.a.bytes, k), r.Sides(r.image, k));
    // The failed write ends the run, with no verify after it.
    EXPECT_EQ(r.f.drives.a.transfers.back().op, FakeDiskDevice::Op::kWrite);
  }
}

// The disk's own storage (an emulated disk's file) holds the image before
// the closing text; a flush that fails is a failed write.
TEST(ImageToDiskTest, TheDiskIsFlushedAfterTheLastVerifyBeforeTheClosingText) {
  ImageCopy r(4, 72);
  EXPECT_EQ(r.Copy(), -1);
  EXPECT_EQ(r.f.drives.a.flushes_after, (std::vector<size_t>{16}));  // 8 writes, 8 verifies
  ImageCopy f(4, 72);
  f.f.drives.a.fail_flush = true;
  EXPECT_EQ(f.Copy(), 100);
  // The closing text would claim success, so it must not appear before the flush has succeeded.
  EXPECT_EQ(f.f.console.output.find("Wiederherstellung"), std::string::npos);
  EXPECT_TRUE(f.EndsWith("\r\n\r\nFehler beim Schreiben auf Laufwerk A:\r\n\r\n\r\n"))
      << f.f.console.output;
}

TEST(ImageToDiskTest, ADriveHeldByAnotherProgramIsNotReadyAndNotWritten) {
  ImageCopy r(4, 72);
  r.f.drives.held_elsewhere = true;
  EXPECT_EQ(r.Copy("B:"), 152);
  // Drive B is number 1. It is claimed once, and the refusal comes before the prompt, so no line
  // is read.
  EXPECT_EQ(r.f.drives.claims, (std::vector<std::pair<uint8_t, bool>>{{1, true}}));
  EXPECT_TRUE(r.f.drives.b.transfers.empty());
  EXPECT_EQ(r.f.console.lines_read, 0);
  EXPECT_TRUE(r.EndsWith("\r\nLaufwerk B: nicht bereit\r\n\r\n"));
}

TEST(ImageToDiskTest, VerifyFailureOnSideKEndsWithOneHundred) {
  ImageCopy r;
  r.f.drives.a.fail_verify_side = 3;
  EXPECT_EQ(r.Copy(), 100);
  EXPECT_TRUE(
      r.EndsWith(ProgressText(3) + "\r\n\r\nFehler beim Überprüfen von Laufwerk A:\r\n\r\n\r\n"));
  EXPECT_EQ(r.f.drives.a.transfers.back().op, FakeDiskDevice::Op::kVerify);
  // Side 3 on two heads: 3 / 2 = cylinder 1, 3 % 2 = head 1.
  EXPECT_EQ(r.f.drives.a.transfers.back().cylinder, 1);
  EXPECT_EQ(r.f.drives.a.transfers.back().head, 1);
}

TEST(ImageToDiskTest, MissingImageEndsBeforeAnyPrompt) {
  ImageCopy r;
  // The message must show the resolved path, with "sub/.." folded away.
  EXPECT_EQ(r.Copy("A:", "sub/../NO.IMG"), 2);
  EXPECT_EQ(r.f.console.output, "\r\nDatei /fake/NO.IMG nicht gefunden\r\n\r\n");
  EXPECT_EQ(r.f.console.lines_read, 0);
  EXPECT_TRUE(r.f.drives.a.transfers.empty());
}

TEST(ImageToDiskTest, SideMissingFromTheFileEndsWithTheContainersCode) {
  ImageCopy r;
  // Ten whole sides and 7 bytes of the next, 46087 bytes in all, so side 10 starts in the file but
  // cannot be read in full.
  std::vector<uint8_t> cut(r.image.begin(), r.image.begin() + 10 * kSide + 7);
  r.f.files.AddFile("TEST.IMG", cut);
  EXPECT_EQ(r.Copy(), 60000);
  EXPECT_TRUE(r.EndsWith(ProgressText(10) + "\r\nUnbekannter Fehler\r\n\r\n"));
  EXPECT_EQ(r.Sides(r.f.drives.a.bytes, 10), r.Sides(r.image, 10));
  // A write and a verify for each of the sides 0 to 9. The incomplete side is announced but not
  // written.
  EXPECT_EQ(r.f.drives.a.transfers.size(), 20u);
}

TEST(ImageToDiskTest, ImagesTheDriveCannotTakeAreRefusedBeforeThePrompt) {
  struct Case {
    const char* name;
    uint16_t bytes_per_sector;
    uint16_t total_sectors;
  };
  const Case cases[] = {
      {"Sectors1024", 1024, 720}, {"Sectors256", 256, 720}, {"TrackSides169", 512, 169 * 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageCopy r;
    // 90 cylinders leave room for 180 sides, so the 169 sides come from the total of 1521 sectors
    // in the boot sector.
    std::vector<uint8_t> image = MakeFatDisk(9, 90, c.total_sectors, 2, c.bytes_per_sector);
    // Takes the place of the image the constructor stored under the same name.
    r.f.files.AddFile("TEST.IMG", image);
    EXPECT_EQ(r.Copy(), 65535);  // -1
    EXPECT_EQ(r.f.console.output, "\r\nUngültiger Diskettenabzug /fake/TEST.IMG\r\n\r\n");
    EXPECT_TRUE(r.f.drives.a.transfers.empty());
    EXPECT_EQ(r.f.console.lines_read, 0);
  }
}

struct FitCase {
  const char* name;
  uint16_t bytes_per_sector, sectors_per_track, heads;
  uint32_t track_count;
  bool fits;
};

class ImageFitsDiskTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(ImageFitsDiskTest, Decides) {
  const FitCase& c = GetParam();
  // Zeroed first, so the answer rests on the three fields set below and the track count.
  Bpb bpb{};
  bpb.bytes_per_sector = c.bytes_per_sector;
  bpb.sectors_per_track = c.sectors_per_track;
  bpb.heads = c.heads;
  EXPECT_EQ(ImageFitsDisk(bpb, c.track_count), c.fits);
}

std::string FitName(const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; }

// Pairs on both sides of each limit: 168 track sides fit and 169 do not; a side of 64 * 512 =
// 32768 bytes fits and one of 65 * 512 = 33280 does not. Zero heads or sectors are refused too.
INSTANTIATE_TEST_SUITE_P(Limits, ImageFitsDiskTest,
                         ::testing::Values(FitCase{"Floppy144", 512, 18, 2, 160, true},
                                           FitCase{"Sides168", 512, 21, 2, 168, true},
                                           FitCase{"Sides169", 512, 21, 2, 169, false},
                                           FitCase{"Sectors128", 128, 18, 2, 160, false},
                                           FitCase{"Sectors1024", 1024, 9, 2, 160, false},
                                           FitCase{"NoHeads", 512, 18, 0, 160, false},
                                           FitCase{"NoSectors", 512, 0, 2, 0, false},
                                           FitCase{"Side32768", 512, 64, 2, 160, true},
                                           FitCase{"Side33280", 512, 65, 2, 160, false}),
                         FitName);

}  // namespace
}  // namespace trax
