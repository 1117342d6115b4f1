#include <gtest/gtest.h>

#include <algorithm>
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
                                                      {"~IMG~HD~.TMP", kOpenCreateTemp},
                                                      {"~IMG~HD~.REC", kOpenCreateNew}}));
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

// A conversion stopped while it copies back leaves the copy and its record
// on storage; the next convert, whatever image it is given, finishes that
// image first and says so, then goes on. The record is gone before the
// temporary file.
TEST(TraximgConvertTest, TheNextConvertFinishesAnInterruptedOne) {
  Traximg t;
  const Bytes disk = DiskWithEntries();
  t.files.AddFile("disk.cmp", CompressDisk(disk, 9, 24, {9}).Bytes());
  t.files.AddFile("other.img", DiskFor(Floppy720()));
  t.files.fail_write = {161 + 10, 160};  // 160 sides, the record, then 10 pieces back
  EXPECT_EQ(t.Run({"convert", "disk.cmp"}), 160);
  ASSERT_TRUE(t.files.Exists("~IMG~HD~.TMP"));
  ASSERT_TRUE(t.files.Exists("~IMG~HD~.REC"));
  EXPECT_FALSE(t.files.Content("disk.cmp") == ExpectedRaw(disk, 9, 24, {9}));

  t.files.fail_write = {};
  t.files.log.clear();
  t.console.errors.clear();
  t.console.output.clear();
  EXPECT_EQ(t.Run({"convert", "other.img"}), 0);
  EXPECT_EQ(t.console.errors,
            "traximg: /fake/~IMG~HD~.TMP: die unterbrochene Umwandlung von /fake/disk.cmp ist "
            "abgeschlossen.\n");
  EXPECT_EQ(t.console.output, "/fake/other.img: bereits im Rohformat, bleibt unverändert.\n");
  EXPECT_TRUE(t.files.Content("disk.cmp") == ExpectedRaw(disk, 9, 24, {9}));
  EXPECT_FALSE(t.files.Exists("~IMG~HD~.TMP"));
  EXPECT_FALSE(t.files.Exists("~IMG~HD~.REC"));
  const std::vector<std::string>& log = t.files.log;
  const auto at = [&](const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) - log.begin();
  };
  EXPECT_LT(at("sync /fake/disk.cmp"), at("delete /fake/~IMG~HD~.REC"));
  EXPECT_LT(at("delete /fake/~IMG~HD~.REC"), at("sync folder /fake"));
  EXPECT_LT(at("sync folder /fake"), at("delete /fake/~IMG~HD~.TMP"));
  EXPECT_EQ(t.files.OpenHandles(), 0);
}

// Record, copy and image must agree; else all three are kept, said, and an
// in-place conversion cannot take the temporary file; other work goes on.
TEST(TraximgConvertTest, AnInterruptedConversionThatDoesNotAgreeIsKept) {
  const Bytes disk = DiskWithEntries();
  const struct {
    const char* name;
    void (*change)(FakeFileSystem& files);
    const char* reason;
  } cases[] = {
      {"the copy changed",
       [](FakeFileSystem& files) {
         Bytes copy = files.Content("~IMG~HD~.TMP");
         copy[5000] ^= 1;
         files.AddFile("~IMG~HD~.TMP", copy);
       },
       "die temporäre Datei ist nicht die vermerkte Kopie (Umwandlung von /fake/disk.cmp)"},
      {"another file under the image's name",
       [](FakeFileSystem& files) { files.AddFile("disk.cmp", files.Content("disk.cmp")); },
       "unter dem Namen liegt eine andere Datei als bei der Umwandlung (Umwandlung von "
       "/fake/disk.cmp)"},
      {"the record damaged", [](FakeFileSystem& files) { files.AddFile("~IMG~HD~.REC", {'x'}); },
       "der Vermerk ist keiner von traximg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Traximg t;
    t.files.AddFile("disk.cmp", CompressDisk(disk, 9, 24, {9}).Bytes());
    t.files.AddFile("next.cmp", CompressDisk(disk, 9, 24).Bytes());
    t.files.fail_write = {161 + 10, 160};
    EXPECT_EQ(t.Run({"convert", "disk.cmp"}), 160);
    t.files.fail_write = {};
    c.change(t.files);
    const Bytes image = t.files.Content("disk.cmp");
    const Bytes copy = t.files.Content("~IMG~HD~.TMP");
    const Bytes record = t.files.Content("~IMG~HD~.REC");
    t.console.errors.clear();
    EXPECT_EQ(t.Run({"convert", "next.cmp"}), 5);
    const std::string kept =
        std::string("traximg: /fake/~IMG~HD~.TMP und ~IMG~HD~.REC bleiben erhalten: ") + c.reason +
        ".\nDie temporäre Datei /fake/~IMG~HD~.TMP steht im Weg";
    EXPECT_TRUE(t.console.errors.starts_with(kept)) << t.console.errors;
    EXPECT_TRUE(t.console.errors.ends_with("\nZugriff auf Datei /fake/~IMG~HD~.TMP verweigert\n\n"))
        << t.console.errors;
    EXPECT_TRUE(t.files.Content("disk.cmp") == image);
    EXPECT_TRUE(t.files.Content("~IMG~HD~.TMP") == copy);
    EXPECT_TRUE(t.files.Content("~IMG~HD~.REC") == record);
    EXPECT_EQ(t.Run({"convert", "next.cmp", "next.img"}), 0);
  }
}

// The current folder on a file system that keeps nothing over a power loss
// (tmpfs) and the image's that does: the copy and its record beside the
// image.
TEST(TraximgConvertTest, TheCopyGoesBesideTheImageWhenTheCurrentFolderIsVolatile) {
  Traximg t;
  const Bytes disk = DiskWithEntries();
  t.files.AddDirectory("images");
  t.files.AddFile("images/disk.cmp", CompressDisk(disk, 9, 24).Bytes());
  t.files.volatile_folders = {"/fake"};
  EXPECT_EQ(t.Run({"convert", "images/disk.cmp"}), 0) << t.console.errors;
  EXPECT_TRUE(t.files.Content("images/disk.cmp") == disk);
  EXPECT_EQ(t.files.opened[2],
            (RecordingFileSystem::Opened{"/fake/images/~IMG~HD~.TMP", kOpenCreateTemp}));
  EXPECT_EQ(t.files.opened[3],
            (RecordingFileSystem::Opened{"/fake/images/~IMG~HD~.REC", kOpenCreateNew}));
  // Both volatile: the current folder, as ever.
  Traximg u;
  u.files.AddDirectory("images");
  u.files.AddFile("images/disk.cmp", CompressDisk(disk, 9, 24).Bytes());
  u.files.volatile_folders = {"/fake", "/fake/images"};
  EXPECT_EQ(u.Run({"convert", "images/disk.cmp"}), 0);
  EXPECT_EQ(u.files.opened[2], (RecordingFileSystem::Opened{"~IMG~HD~.TMP", kOpenCreateTemp}));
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
// before the report; a sync that fails is OUT's write failure. Raw and IMD.
TEST(TraximgConvertToFileTest, OutAndItsFolderAreSyncedBeforeTheReport) {
  const Bytes disk = DiskFor(Floppy720());
  for (const char* out : {"out.img", "out.imd"}) {
    SCOPED_TRACE(out);
    Traximg t;
    t.files.AddFile("in.img", disk);
    EXPECT_EQ(t.Run({"convert", "in.img", out}), 0);
    EXPECT_EQ(t.files.storage_log,
              (std::vector<std::string>{"sync /fake/" + std::string(out), "sync folder /fake"}));
    for (const std::string& failing : {"/fake/" + std::string(out), std::string("/fake/")}) {
      SCOPED_TRACE(failing);
      Traximg f;
      f.files.AddFile("in.img", disk);
      f.files.fail_sync[failing] = 160;
      EXPECT_EQ(f.Run({"convert", "in.img", out}), 160);
      EXPECT_EQ(f.console.output, "");
      EXPECT_EQ(f.console.errors, "Der Diskettenabzug /fake/" + std::string(out) +
                                      " ist unvollständig; die Datei bleibt so "
                                      "erhalten.\n\nFehler beim Schreiben auf Peripheriegerät\n\n");
      EXPECT_EQ(f.files.OpenHandles(), 0);
    }
  }
}

}  // namespace
}  // namespace trax::testing
