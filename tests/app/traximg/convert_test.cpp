#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compressed_fixture.h"
#include "support/image_fixture.h"
#include "support/traximg_fixture.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TraximgConvertTest, CompressedImageBecomesRaw) {
  Traximg t;
  const Bytes disk = DiskWithEntries();
  t.files.AddFile("disk.cmp", CompressDisk(disk, 9, 24, {9}).Bytes());
  EXPECT_EQ(t.Run({"convert", "disk.cmp"}), 0);
  EXPECT_EQ(t.console.output,
            "/fake/disk.cmp: in das Rohformat umgewandelt, 160 Spurseiten zu je 4608 Bytes, "
            "737280 Bytes.\n");
  EXPECT_TRUE(t.files.Content("disk.cmp") == ExpectedRaw(disk, 9, 24, {9}));
  EXPECT_FALSE(t.files.Exists("~IMG~HD~.TMP"));
  EXPECT_EQ(t.files.opened,
            (std::vector<RecordingFileSystem::Opened>{{"disk.cmp", kOpenRead},
                                                      {"disk.cmp", kOpenReadWrite},
                                                      {"~IMG~HD~.TMP", kOpenCreateTemp}}));
  EXPECT_EQ(t.files.OpenHandles(), 0);
}

TEST(TraximgConvertTest, RawImageIsNeverOpenedForWriting) {
  Traximg t;
  const Bytes disk = DiskWithEntries();
  t.files.AddFile("disk.img", disk);
  EXPECT_EQ(t.Run({"convert", "disk.img"}), 0);
  EXPECT_EQ(t.console.output, "/fake/disk.img: bereits im Rohformat, bleibt unverändert.\n");
  EXPECT_EQ(t.files.opened, (std::vector<RecordingFileSystem::Opened>{{"disk.img", kOpenRead}}));
  EXPECT_EQ(t.files.writes, 0u);
}

// The file that could not be made is the temporary one: it is named, in
// the report too, never the image.
TEST(TraximgConvertTest, FailureOfTheTemporaryFileIsReportedUnderItsName) {
  Traximg t;
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  t.files.AddFile("disk.cmp", compressed);
  t.files.fail_open["/fake/~IMG~HD~.TMP"] = 5;
  EXPECT_EQ(t.Run({"convert", "disk.cmp"}), 5);
  EXPECT_EQ(t.console.errors,
            "Die temporäre Datei /fake/~IMG~HD~.TMP kann im aktuellen Verzeichnis nicht angelegt "
            "werden; der Abzug bleibt unverändert.\n"
            "\nZugriff auf Datei /fake/~IMG~HD~.TMP verweigert\n\n");
  EXPECT_TRUE(t.files.Content("disk.cmp") == compressed);
}

// The three kinds into a new raw file: the disk content, the source only
// read, the new file made exclusively.
TEST(TraximgConvertToFileTest, EveryKindBecomesTheRawDisk) {
  const Bytes disk = DiskWithEntries();
  // 300 header bytes, the disk, 77 trailing bytes that are not the disk's.
  Bytes headered(300 + disk.size() + 77, 0x22);
  std::fill_n(headered.begin(), 300, 0x11);
  std::copy(disk.begin(), disk.end(), headered.begin() + 300);
  const struct {
    const char* name;
    Bytes file;
    Bytes raw;
  } cases[] = {
      {"raw", disk, disk},
      {"headered", headered, disk},
      {"compressed", CompressDisk(disk, 9, 23, {3, 100}).Bytes(),
       ExpectedRaw(disk, 9, 23, {3, 100})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Traximg t;
    t.files.AddFile("in.img", c.file);
    EXPECT_EQ(t.Run({"convert", "in.img", "out.img"}), 0) << t.console.errors;
    EXPECT_EQ(t.console.output,
              "/fake/in.img: in das Rohformat geschrieben nach /fake/out.img, 160 Spurseiten zu "
              "je 4608 Bytes, 737280 Bytes.\n");
    EXPECT_TRUE(t.files.Content("out.img") == c.raw);
    EXPECT_TRUE(t.files.Content("in.img") == c.file);
    EXPECT_EQ(t.files.opened, (std::vector<RecordingFileSystem::Opened>{
                                  {"in.img", kOpenRead}, {"out.img", kOpenCreateNew}}));
    EXPECT_EQ(t.files.OpenHandles(), 0);
  }
}

TEST(TraximgConvertToFileTest, RefusesWhatItCannotWriteWhole) {
  const Bytes disk = DiskFor(Floppy720());
  {
    Traximg t;
    t.files.AddFile("in.img", disk);
    t.files.AddFile("out.img", {9, 9});
    EXPECT_EQ(t.Run({"convert", "in.img", "out.img"}), 65529);
    EXPECT_EQ(t.console.errors, "Die Datei /fake/out.img existiert bereits.\n");
    EXPECT_EQ(t.files.Content("out.img"), (Bytes{9, 9}));
  }
  {
    // The image onto itself: it exists, so it is never emptied.
    Traximg t;
    t.files.AddFile("in.img", disk);
    EXPECT_EQ(t.Run({"convert", "in.img", "in.img"}), 65529);
    EXPECT_TRUE(t.files.Content("in.img") == disk);
  }
  {
    Traximg t;
    Bytes shorter = disk;
    shorter.resize(disk.size() - 512);
    t.files.AddFile("in.img", shorter);
    EXPECT_EQ(t.Run({"convert", "in.img", "out.img"}), 65532);  // -4
    EXPECT_EQ(t.console.errors,
              "Der Diskettenabzug /fake/in.img ist kürzer als seine Diskette.\n"
              "\nFehler beim Lesen aus dem Diskettenabzug /fake/in.img\n\n");
    EXPECT_FALSE(t.files.Exists("out.img"));
  }
  {
    // A full disk: what was written stays, and the user is told.
    Traximg t;
    t.files.AddFile("in.img", disk);
    t.files.free_space = 10000;
    EXPECT_EQ(t.Run({"convert", "in.img", "out.img"}), 65531);  // -5
    EXPECT_EQ(t.console.errors,
              "Der Diskettenabzug /fake/out.img ist unvollständig; die Datei bleibt so "
              "erhalten.\n\nFehler beim Schreiben in den Diskettenabzug /fake/out.img\n\n");
    EXPECT_EQ(t.files.Content("out.img").size(), 10000u);
    EXPECT_EQ(t.console.output, "");
    EXPECT_EQ(t.files.OpenHandles(), 0);
  }
}

// Success means stored: OUT's bytes and then its new name reach storage
// before the report; a sync that fails is OUT's write failure.
TEST(TraximgConvertToFileTest, OutAndItsFolderAreSyncedBeforeTheReport) {
  const Bytes disk = DiskFor(Floppy720());
  Traximg t;
  t.files.AddFile("in.img", disk);
  EXPECT_EQ(t.Run({"convert", "in.img", "out.img"}), 0);
  EXPECT_EQ(t.files.storage_log,
            (std::vector<std::string>{"sync /fake/out.img", "sync folder /fake"}));
  for (const char* failing : {"/fake/out.img", "/fake/"}) {
    SCOPED_TRACE(failing);
    Traximg f;
    f.files.AddFile("in.img", disk);
    f.files.fail_sync[failing] = 160;
    EXPECT_EQ(f.Run({"convert", "in.img", "out.img"}), 160);
    EXPECT_EQ(f.console.output, "");
    EXPECT_EQ(f.console.errors,
              "Der Diskettenabzug /fake/out.img ist unvollständig; die Datei bleibt so "
              "erhalten.\n\nFehler beim Schreiben auf Peripheriegerät\n\n");
    EXPECT_EQ(f.files.OpenHandles(), 0);
  }
}

}  // namespace
}  // namespace trax::testing
