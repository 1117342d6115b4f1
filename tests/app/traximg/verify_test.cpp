/*
 * Compares an image file with the disk in drive A: and checks the exit status, the sector map, the
 * totals and the number of reads. Each run has its own TraximgOnDrive, whose disk member keeps the
 * original bytes while the tests damage the drive's copy in drives.disk. Most of the damage is put
 * on cylinder 5, head 1, so that the same map columns can be checked for every kind of image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/imd_format.h"
#include "support/compressed_fixture.h"
#include "support/image_fixture.h"
#include "support/imd_fixture.h"
#include "support/rescue_fixture.h"

namespace trax::testing {
namespace {

// --- verify ---

struct VerifyCase {
  const char* name;
  Bytes file;
};

TEST(VerifyTest, TellsEqualFromDifferentFromUnreadable) {
  TraximgOnDrive base;
  const Bytes& disk = base.disk;
  // A hundred bytes in front of the raw image move the boot sector away from offset 0; verify has
  // to find where the disk begins.
  Bytes headered(100 + disk.size(), 0);
  std::copy(disk.begin(), disk.end(), headered.begin() + 100);
  const Bytes compressed = CompressDisk(disk, kSectors, 24).Bytes();
  const VerifyCase images[] = {{"raw", disk}, {"headered", headered}, {"compressed", compressed}};
  // The three files hold the same sectors in different forms, so each must give the same map,
  // totals and exit status.
  for (const VerifyCase& image : images) {
    SCOPED_TRACE(image.name);
    {
      TraximgOnDrive t;
      t.files.AddFile("disk.img", image.file);
      EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), 0) << t.console.errors;
      EXPECT_NE(t.console.output.find("1440 Sektoren: 1440 gleich, 0 verschieden, 0 unlesbar.\n"),
                std::string::npos)
          << t.console.output;
      EXPECT_EQ(t.files.Content("disk.img"), image.file) << "the image unchanged";
      EXPECT_EQ(t.drives.disk.bytes, t.disk) << "the disk unchanged";
      EXPECT_EQ(t.files.writes, 0u);
    }
    {
      TraximgOnDrive t;
      t.files.AddFile("disk.img", image.file);
      // Track side 11 is cylinder 5, head 1 (5 * 2 + 1). With 9 sectors of 512 bytes this is
      // sector 11 * 9 + 1 = 100, byte 100 * 512 + 7 = 51207. A single flipped bit must be enough
      // to make the sector differ.
      t.drives.disk.bytes[11 * kSectors * kSector + kSector + 7] ^= 1;  // C5 H1 S2
      EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), 1);
      // A map row has one column per cylinder: five equal ones (0 to 4), the damaged cylinder 5,
      // then 74 more up to 79, which makes 80.
      EXPECT_NE(t.console.output.find("K1 S02 =====#" + std::string(74, '=') + "\n"),
                std::string::npos)
          << t.console.output;
      EXPECT_NE(t.console.output.find("1439 gleich, 1 verschieden, 0 unlesbar"), std::string::npos);
      EXPECT_EQ(t.files.Content("disk.img"), image.file);
    }
    {
      TraximgOnDrive t;
      t.files.AddFile("disk.img", image.file);
      t.drives.disk.bytes[11 * kSectors * kSector + 7] ^= 1;  // C5 H1 S1, differs
      t.drives.disk.bad_sectors = {{11 * kSectors + 1, -1}};  // C5 H1 S2, unreadable
      // One sector differs and another cannot be read; the status for unreadable sectors takes
      // precedence over the 1 for a difference.
      EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), kExitUnreadable);
      EXPECT_NE(t.console.output.find("K1 S02 =====X"), std::string::npos) << t.console.output;
      EXPECT_NE(t.console.output.find("K1 S01 =====#"), std::string::npos);
      // The track side 7 times, each of its sectors 7 times, sector 2 to no avail.
      EXPECT_EQ(t.ReadsOf(11 * kSectors + 1), 7u + 7u);
      // A good sector on the same side is read in the 7 attempts at the whole side, then succeeds
      // at its first single read: 8 in all, against 14 for the bad one.
      EXPECT_EQ(t.ReadsOf(11 * kSectors + 2), 7u + 1u);
    }
  }
}

// A sector the image never had is unknown ('?'), whether an IMD lacks it or
// a raw image holds the marker of its place; unreadable on the disk still
// comes first, and either gives exit status 100.
TEST(VerifyTest, UnreadSectorsOfTheImageAreUnknown) {
  TraximgOnDrive base;
  // A copy, because the IMD below is built from base.disk, which must stay without the marker.
  Bytes raw = base.disk;
  const Bytes marker = Marker(11 * kSectors + 1);  // C5 H1 S2
  std::copy(marker.begin(), marker.end(), raw.begin() + (11 * kSectors + 1) * kSector);
  ImdRecipe recipe;
  recipe.kinds = {{11 * kSectors + 1, kImdUnavailable}};
  const VerifyCase images[] = {{"raw with a marker", raw},
                               {"IMD", ImdFor(base.disk, Floppy720(), recipe)}};
  for (const VerifyCase& image : images) {
    SCOPED_TRACE(image.name);
    {
      TraximgOnDrive t;
      t.files.AddFile("disk.img", image.file);
      // An unknown sector gives this status even though the disk itself was read without an error.
      EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), kExitUnreadable) << t.console.errors;
      EXPECT_NE(t.console.output.find("K1 S02 =====?"), std::string::npos) << t.console.output;
      EXPECT_NE(t.console.output.find("? unbekannt (im Abzug nie gelesen)"), std::string::npos);
      // The fourth total appears only when there are unknown sectors; the test above expects the
      // line to end after "unlesbar". The sum still covers the disk: 1439 + 1 = 1440.
      EXPECT_NE(t.console.output.find("1440 Sektoren: 1439 gleich, 0 verschieden, 0 unlesbar, 1 "
                                      "unbekannt.\n"),
                std::string::npos)
          << t.console.output;
    }
    {
      TraximgOnDrive t;
      t.files.AddFile("disk.img", image.file);
      t.drives.disk.bad_sectors = {{11 * kSectors + 1, -1}};
      EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), kExitUnreadable);
      EXPECT_NE(t.console.output.find("K1 S02 =====X"), std::string::npos) << t.console.output;
      // The full stop right after "unlesbar" shows that the sector is counted once, as unreadable,
      // and not as unknown too.
      EXPECT_NE(t.console.output.find("0 verschieden, 1 unlesbar.\n"), std::string::npos);
    }
  }
}

// A drive that tells no size: the disk's boot sector gives its format,
// read once, and another format ends the verify before any comparison.
TEST(VerifyTest, DiskOfAnotherFormatByItsBootSectorIsOneLine) {
  TraximgOnDrive t;
  t.files.AddFile("big.img", DiskFor(Floppy1440()));
  EXPECT_EQ(t.Run({"verify", "big.img", "A:"}), 1);
  EXPECT_EQ(t.console.errors,
            "Die Diskette in Laufwerk A: hat ein anderes Format (720 KB: 80 Spuren, 9 Sektoren pro "
            "Spur, 2 Seiten) als der Abzug /fake/big.img (1440 KB: 80 Spuren, 18 Sektoren pro "
            "Spur, 2 Seiten).\n");
  EXPECT_EQ(t.console.output, "");
  EXPECT_EQ(t.Reads(), 1u);
  // A boot sector that tells nothing leaves the comparison to show it.
  TraximgOnDrive blank;
  // Only the drive's copy loses its boot sector; blank.disk, used as the image, keeps it. No
  // format can be told from zeros, so the comparison runs and finds sector 0 different.
  std::fill(blank.drives.disk.bytes.begin(), blank.drives.disk.bytes.begin() + kSector, 0);
  blank.files.AddFile("disk.img", blank.disk);
  EXPECT_EQ(blank.Run({"verify", "disk.img", "A:"}), 1);
  EXPECT_NE(blank.console.output.find("1439 gleich, 1 verschieden"), std::string::npos)
      << blank.console.output;
}

TEST(VerifyTest, AFileThatIsNoImageIsReportedOnStandardError) {
  TraximgOnDrive t;
  // 737280 bytes is exactly the size of a 720 KB disk, so the size alone does not make a file an
  // image.
  t.files.AddFile("disk.img", Bytes(737280, 0));
  EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), kExitInvalid);
  EXPECT_EQ(t.console.errors,
            "\nUngültiger Diskettenabzug /fake/disk.img: kein Bootsektor zu finden, die Datei ist "
            "kein Diskettenabzug.\n\n");
  // The image is rejected before the drive is read at all.
  EXPECT_EQ(t.Reads(), 0u);
}

}  // namespace
}  // namespace trax::testing
