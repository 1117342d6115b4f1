#include "app/traximg/traximg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/disk_image.h"
#include "support/compressed_fixture.h"
#include "support/copy_fixture.h"
#include "support/image_fixture.h"
#include "util/le.h"
#include "util/program_end.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// The fake file system that also keeps every open code it was asked for.
class RecordingFileSystem : public FakeFileSystem {
 public:
  OpenResult Open(const std::string& name, uint16_t open_code) override {
    opened.push_back({name, open_code});
    return FakeFileSystem::Open(name, open_code);
  }
  struct Opened {
    std::string name;
    uint16_t code;
    bool operator==(const Opened&) const = default;
  };
  std::vector<Opened> opened;
};

struct Traximg {
  int Run(const std::vector<std::string>& arguments) {
    try {
      TraximgEntry(platform, arguments);
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    return -1;
  }
  RecordingFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  FakeDiskDrives drives;
  Platform platform{files, console, clock, heap, drives};
};

void PutEntry(Bytes& disk, size_t index, const char (&name)[12], uint8_t attributes, uint16_t time,
              uint16_t date, uint32_t size) {
  uint8_t* e = disk.data() + RootDirAt(Floppy720()) + index * 32;
  std::memcpy(e, name, 11);
  e[11] = attributes;
  StoreLe16(e + 22, time);
  StoreLe16(e + 24, date);
  StoreLe32(e + 28, size);
}

// A 720 KB disk whose root directory holds a few entries of every kind.
Bytes DiskWithEntries() {
  Bytes disk = DiskFor(Floppy720());
  std::fill_n(disk.begin() + RootDirAt(Floppy720()), 112 * 32, 0);
  const uint16_t date = (14 << 9) | (5 << 5) | 31;  // 31.05.1994
  const uint16_t time = (6 << 11) | (22 << 5) | 5;  // 06:22:10
  PutEntry(disk, 0, "ARCHIV 1994", 0x08, time, date, 0);
  PutEntry(disk, 1, "IO      SYS", 0x07, time, date, 40774);
  PutEntry(disk, 2, "\xE5OLD    TXT", 0x20, time, date, 5);  // deleted
  PutEntry(disk, 3, "Ax\0\0\0\0\0\0\0\0\0", 0x0F, 0, 0, 0);  // piece of a long name
  PutEntry(disk, 4, "M\x9ALLER  TXT", 0x20, time, date, 1234567);
  PutEntry(disk, 5, "\x05STER   BAT", 0x21, 0, (46 << 9) | (12 << 5) | 24, 12);
  PutEntry(disk, 6, "DOCS       ", 0x10, (23 << 11) | (59 << 5) | 29, date, 0);
  PutEntry(disk, 7, "ESC\x1B[2J    ", 0x20, 0, date, 1);
  PutEntry(disk, 9, "NACHENDE   ", 0x20, 0, date, 1);  // after the end marker at 8
  return disk;
}

const char kRootListing[] =
    "Stammverzeichnis:   112 Einträge, davon 6 belegt\r\n"
    "   Name         Attrib     Größe  Datum       Zeit\r\n"
    "   ARCHIV 1994  ---V--         0  31.05.1994  06:22:10\r\n"
    "   IO.SYS       RHS---     40774  31.05.1994  06:22:10\r\n"
    "   MÜLLER.TXT   -----A   1234567  31.05.1994  06:22:10\r\n"
    "   σSTER.BAT    R----A        12  24.12.2026  00:00:00\r\n"
    "   DOCS         ----D-         0  31.05.1994  23:59:58\r\n"
    "   ESC?[2J      -----A         1  31.05.1994  00:00:00\r\n";

TEST(TraximgInfoTest, CompressedImage) {
  Traximg t;
  t.files.AddFile("disk.cmp", CompressDisk(DiskWithEntries(), 9, 23, {5, 6, 7, 100}).Bytes());
  EXPECT_EQ(t.Run({"info", "disk.cmp"}), 0);
  EXPECT_EQ(t.console.output,
            std::string("Diskettenabzug:     /fake/disk.cmp\r\n"
                        "Format:             komprimiert, Revision 23\r\n"
                        "Text im Vorspann:   \"TEST\"\r\n"
                        "Letzter Zylinder:   79\r\n"
                        "Gespeichert:        156 von 160 Spurseiten\r\n"
                        "Nicht gespeichert:  5-7, 100 (gelesen als 0xF6)\r\n"
                        "Spuren:             80\r\n"
                        "Seiten:             2\r\n"
                        "Sektoren pro Spur:  9\r\n"
                        "Bytes pro Sektor:   512\r\n"
                        "Sektoren:           1440\r\n"
                        "Spurseiten:         160 zu je 4608 Bytes\r\n"
                        "FAT:                2 Kopien zu je 3 Sektoren, die ersten 1536 Bytes "
                        "jeder Kopie stimmen überein\r\n") +
                kRootListing);
  EXPECT_EQ(t.files.opened, (std::vector<RecordingFileSystem::Opened>{{"disk.cmp", kOpenRead}}));
  EXPECT_EQ(t.files.writes, 0u);
}

TEST(TraximgInfoTest, RawImageKinds) {
  const Bytes disk = DiskWithEntries();
  struct Case {
    const char* name;
    size_t header;
    int change;  // bytes appended, or cut off when negative
    const char* lines;
  } cases[] = {
      {"raw", 0, 0, "Format:             Rohformat\r\nÜberzählige Bytes:  0\r\n"},
      {"raw with trailing bytes", 0, 3,
       "Format:             Rohformat\r\nÜberzählige Bytes:  3\r\n"},
      {"raw behind a header", 100, 0,
       "Format:             Rohformat hinter einem Vorspann von 100 Bytes\r\n"
       "Überzählige Bytes:  0\r\n"},
      {"raw shorter than its disk", 100, -4608,
       "Format:             Rohformat hinter einem Vorspann von 100 Bytes, Datei um 4608 Bytes "
       "kürzer als die Diskette\r\nÜberzählige Bytes:  0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Traximg t;
    Bytes file(c.header, 0);
    file.insert(file.end(), disk.begin(), disk.end());
    file.resize(static_cast<size_t>(static_cast<int64_t>(file.size()) + c.change), 0x33);
    t.files.AddFile("disk.img", file);
    EXPECT_EQ(t.Run({"info", "disk.img"}), 0);
    const std::string head = "Diskettenabzug:     /fake/disk.img\r\n" + std::string(c.lines) +
                             "Spuren:             80\r\n";
    EXPECT_EQ(t.console.output.substr(0, head.size()), head);
    EXPECT_TRUE(t.console.output.ends_with(kRootListing));
  }
}

TEST(TraximgInfoTest, OneFatHasNothingToCompare) {
  Geometry g = Floppy360();
  g.fat_count = 1;
  Traximg t;
  t.files.AddFile("one.img", DiskFor(g));
  EXPECT_EQ(t.Run({"info", "one.img"}), 0);
  EXPECT_NE(t.console.output.find("FAT:                1 Kopie zu je 2 Sektoren, nichts zu "
                                  "vergleichen\r\n"),
            std::string::npos);
}

// Failures of the container: the catalogue's text under the image's full
// name, and the code as exit value, as trax reports them.
TEST(TraximgInfoTest, ContainerFailuresEndThroughTheCatalogue) {
  Bytes differing = DiskFor(Floppy720());
  differing[FatCopyAt(Floppy720(), 1)] ^= 1;
  const struct {
    const char* name;
    Bytes file;  // empty: no file at all
    uint16_t exit_value;
    const char* message;
  } cases[] = {
      {"missing", {}, 2, "\r\nDatei /fake/disk.img nicht gefunden\r\n\r\n"},
      {"no image", Bytes(20000, 0), 65535, "\r\nUngültiger Diskettenabzug /fake/disk.img\r\n\r\n"},
      {"compressed, FATs differ", CompressDisk(differing, 9, 24).Bytes(), 65534,
       "\r\nUngültige File Allocation Tables\r\n\r\n"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"info", "convert"}) {
      SCOPED_TRACE(std::string(c.name) + " " + command);
      Traximg t;
      if (!c.file.empty()) t.files.AddFile("disk.img", c.file);
      EXPECT_EQ(t.Run({command, "disk.img"}), c.exit_value);
      EXPECT_EQ(t.console.output, c.message);
      EXPECT_EQ(t.files.OpenHandles(), 0);
      for (const auto& o : t.files.opened) EXPECT_EQ(o.code, kOpenRead);
    }
  }
}

TEST(TraximgConvertTest, CompressedImageBecomesRaw) {
  Traximg t;
  const Bytes disk = DiskWithEntries();
  t.files.AddFile("disk.cmp", CompressDisk(disk, 9, 24, {9}).Bytes());
  EXPECT_EQ(t.Run({"convert", "disk.cmp"}), 0);
  EXPECT_EQ(t.console.output,
            "/fake/disk.cmp: in das Rohformat umgewandelt, 160 Spurseiten zu je 4608 Bytes, "
            "737280 Bytes.\r\n");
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
  EXPECT_EQ(t.console.output, "/fake/disk.img: bereits im Rohformat, bleibt unverändert.\r\n");
  EXPECT_EQ(t.files.opened, (std::vector<RecordingFileSystem::Opened>{{"disk.img", kOpenRead}}));
  EXPECT_EQ(t.files.writes, 0u);
}

TEST(TraximgConvertTest, FailureOfTheTemporaryFileIsReportedUnderTheImagesName) {
  Traximg t;
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  t.files.AddFile("disk.cmp", compressed);
  t.files.fail_open["/fake/~IMG~HD~.TMP"] = 5;
  EXPECT_EQ(t.Run({"convert", "disk.cmp"}), 5);
  EXPECT_EQ(t.console.output, "\r\nZugriff auf Datei /fake/disk.cmp verweigert\r\n\r\n");
  EXPECT_TRUE(t.files.Content("disk.cmp") == compressed);
}

TEST(TraximgCommandLineTest, HelpAndUsage) {
  Traximg help;
  EXPECT_EQ(help.Run({"--help"}), 0);
  EXPECT_TRUE(help.console.output.starts_with("TRAXIMG  Version 2.0d"));
  const std::string usage = help.console.output.substr(help.console.output.find("Gebrauch:"));
  EXPECT_NE(usage.find("   traximg info <Abzug>  "), std::string::npos);
  EXPECT_NE(usage.find("   traximg convert <Abzug>  "), std::string::npos);

  const std::vector<std::vector<std::string>> wrong = {{},
                                                       {"info"},
                                                       {"convert"},
                                                       {"info", "a.img", "b.img"},
                                                       {"create"},
                                                       {"create", "a.img", "720", "x"},
                                                       {"INFO", "a.img"},
                                                       {"--help", "info"},
                                                       {"-h"}};
  for (const auto& arguments : wrong) {
    Traximg t;
    EXPECT_EQ(t.Run(arguments), 65500);
    EXPECT_EQ(t.console.output, usage);
    EXPECT_TRUE(t.files.opened.empty());
  }
}

}  // namespace
}  // namespace trax::testing
