/*
 * Drives the traximg command line against fake files, console, clock, heap and drives, and
 * compares its output, exit value and file opens with fixed German text, JSON or bytes built here.
 * A test fills the file system of a Traximg, calls Run, then reads the console and files that the
 * run left behind. Disks are built as plain bytes and then wrapped as raw, headered or compressed
 * images, so one disk's checksums can serve several forms. ContentHasher and FreeBytes are also
 * tested alone against known values, because other tests use them to compute what they expect.
 */
#include "app/traximg/traximg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/traximg/disk_content.h"
#include "app/traximg/image_report.h"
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
  // The request is noted before it is passed on, so an open that fails is listed as well. The name
  // is kept as the program gave it, for example "disk.cmp", whereas messages show
  // "/fake/disk.cmp".
  OpenResult Open(const std::string& name, uint16_t open_code) override {
    opened.push_back({name, open_code});
    return FakeFileSystem::Open(name, open_code);
  }
  struct Opened {
    std::string name;
    uint16_t code;
    // The defaulted comparison lets two whole vectors be compared, which checks names, codes,
    // number and order of the opens at once.
    bool operator==(const Opened&) const = default;
  };
  std::vector<Opened> opened;
};

// The surroundings of one run. Members are built in the order written, and platform comes last
// because it is made from the five before it. The program works on these very objects, so a test
// can set them up before Run and inspect them after it.
struct Traximg {
  // TraximgEntry reports its result by throwing ProgramEnd, which is turned into a plain number
  // here. Codes below zero arrive as unsigned 16-bit values: -2 is seen as 65534.
  int Run(const std::vector<std::string>& arguments) {
    try {
      TraximgEntry(platform, arguments);
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    // Reached only when the entry point returns without throwing. No test expects a negative
    // number, so such a run fails its check.
    return -1;
  }
  RecordingFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  FakeDiskDrives drives;
  Platform platform{files, console, clock, heap, drives};
};

// The reference to an array of 12 takes a literal of 11 characters plus its closing zero, so a
// name of another length does not compile. The caller pads name and extension with blanks to 8 and
// 3 characters. Bytes of the entry that are not set here keep their old value.
void PutEntry(Bytes& disk, size_t index, const char (&name)[12], uint8_t attributes, uint16_t time,
              uint16_t date, uint32_t size) {
  // Entries are 32 bytes apart, so index 4 starts 128 bytes into the root directory. The start is
  // that of the 720 KB layout, whatever disk is passed.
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
  // Clearing all 112 entries (3584 bytes, seven sectors) leaves a zero first byte in each slot not
  // filled below, and such a byte ends the directory. Slot 8 is the first of these.
  std::fill_n(disk.begin() + RootDirAt(Floppy720()), 112 * 32, 0);
  // FAT dates count years from 1980, so 14 is 1994 and 46 is 2026. Times hold the seconds halved,
  // so 5 means 10 seconds and 29 means 58.
  const uint16_t date = (14 << 9) | (5 << 5) | 31;  // 31.05.1994
  const uint16_t time = (6 << 11) | (22 << 5) | 5;  // 06:22:10
  PutEntry(disk, 0, "ARCHIV 1994", 0x08, time, date, 0);
  // The attributes are single bits: 0x08 is the volume label, 0x07 read-only, hidden and system
  // together, 0x10 a directory and 0x20 archive.
  PutEntry(disk, 1, "IO      SYS", 0x07, time, date, 40774);
  PutEntry(disk, 2, "\xE5OLD    TXT", 0x20, time, date, 5);  // deleted
  // 0x0F contains the label bit, so a test of that bit alone would list this piece as a second
  // volume label.
  PutEntry(disk, 3, "Ax\0\0\0\0\0\0\0\0\0", 0x0F, 0, 0, 0);  // piece of a long name
  // 0x9A is Ü in code page 437, so the name has to be converted before it is printed.
  PutEntry(disk, 4, "M\x9ALLER  TXT", 0x20, time, date, 1234567);
  // A first byte of 0xE5 would mark the entry as deleted, so a name that really begins with that
  // character is stored with 0x05.
  PutEntry(disk, 5, "\x05STER   BAT", 0x21, 0, (46 << 9) | (12 << 5) | 24, 12);
  PutEntry(disk, 6, "DOCS       ", 0x10, (23 << 11) | (59 << 5) | 29, date, 0);
  // The name holds a terminal escape sequence. The text listing has to show a question mark for
  // the control byte, while JSON keeps it in escaped form.
  PutEntry(disk, 7, "ESC\x1B[2J    ", 0x20, 0, date, 1);
  PutEntry(disk, 9, "NACHENDE   ", 0x20, 0, date, 1);  // after the end marker at 8
  return disk;
}

// Slots 2 and 3 and whatever follows the end marker are left out, which leaves the six counted in
// the heading. The label keeps its blank and gets no dot, and DOCS has no extension to put one
// before. Columns are padded by characters, not bytes: Ü takes two bytes in UTF-8 and still lines
// up.
const char kRootListing[] =
    "Stammverzeichnis:   112 Einträge, davon 6 belegt\n"
    "   Name         Attrib     Größe  Datum       Zeit\n"
    "   ARCHIV 1994  ---V--         0  31.05.1994  06:22:10\n"
    "   IO.SYS       RHS---     40774  31.05.1994  06:22:10\n"
    "   MÜLLER.TXT   -----A   1234567  31.05.1994  06:22:10\n"
    "   σSTER.BAT    R----A        12  24.12.2026  00:00:00\n"
    "   DOCS         ----D-         0  31.05.1994  23:59:58\n"
    "   ESC?[2J      -----A         1  31.05.1994  00:00:00\n";

using Json = nlohmann::json;

// The checksums of a disk's bytes, by the hasher that the standard test
// vectors below pin down.
ContentChecksums SumsOf(const Bytes& disk) {
  ContentHasher hasher;
  // One call for the whole disk gives the same sums as many small ones, as the next test shows.
  hasher.Update(disk.data(), disk.size());
  return hasher.Finish();
}

TEST(ContentHasherTest, StandardVectorsInPiecesOfAnySize) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  ContentHasher hasher;
  // Fed in uneven pieces: the sums are over the stream, not over each piece.
  for (size_t at = 0; at < text.size(); at += 7) {
    // The 43 characters make six pieces of 7 and a last one of 1. The minimum keeps that last call
    // from reading past the end of the text.
    hasher.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
                  std::min<size_t>(7, text.size() - at));
  }
  const ContentChecksums sums = hasher.Finish();
  EXPECT_EQ(sums.bytes, 43u);
  EXPECT_EQ(sums.crc32, "414fa339");
  EXPECT_EQ(sums.md5, "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(sums.sha1, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
  EXPECT_EQ(sums.sha256, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");

  // A hasher that was never updated must still finish, with the defined sums of empty input.
  const ContentChecksums empty = ContentHasher().Finish();
  EXPECT_EQ(empty.crc32, "00000000");
  EXPECT_EQ(empty.md5, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(FreeBytesTest, CountsZeroEntriesOfTheDataClusters) {
  // 720 KB: 1440 sectors, 1 + 2 x 3 FAT + 7 root sectors, 2 sectors a
  // cluster: 713 clusters, entries 2 to 714.
  Geometry g = Floppy720();
  const Bpb b = ReadBpb(BootSectorFor(g).data());
  Bytes fat(1536, 0);
  // With all entries zero each of the 713 clusters is free, at 1024 bytes apiece. The length
  // passed is that of one FAT copy, three sectors.
  EXPECT_EQ(FreeBytes(b, fat.data(), 1536), 713 * 1024);
  // FAT12 packs two entries in three bytes: entry 2 (low 12 bits of bytes
  // 3-4) and entry 3 (high 12 bits of bytes 4-5); entry 714 is the last.
  fat[3] = 0x01;                // entry 2 used
  fat[5] = 0x10;                // entry 3 used
  // 714 x 3 / 2 is 1071, so entry 714 has byte 1071 and the low half of byte 1072. Entry 715 has
  // the high half of 1072 and all of 1073, so the two values set here do not touch each other's
  // entry.
  fat[714 * 3 / 2 + 1] = 0x0F;  // entry 714 (even: low 12 bits) used
  fat[715 * 3 / 2 + 1] = 0xF0;  // entry 715 lies beyond the disk: not counted
  // Entries 2, 3 and 714 are taken, and 713 less three is 710.
  EXPECT_EQ(FreeBytes(b, fat.data(), 1536), 710 * 1024);
  // Entries the FAT's bytes do not reach count as not free.
  EXPECT_EQ(FreeBytes(b, fat.data(), 300), 196 * 1024);

  // From 4085 clusters on, 16-bit entries.
  g = Floppy1440();
  // One sector per cluster lifts the cluster count over the limit. The boot sector, 2 x 20 FAT
  // sectors and 14 root sectors make 55, and the other 4090 sectors are clusters.
  g.sectors_per_cluster = 1;
  g.total_sectors = 55 + 4090;
  g.sectors_per_fat = 20;
  const Bpb big = ReadBpb(BootSectorFor(g).data());
  const uint32_t clusters = 4090;
  Bytes fat16(8192, 0);
  // A 16-bit entry 2 starts at byte 4. Read as 12-bit entries, the same two bytes would fill parts
  // of entries 2 and 3 and leave 4088 clusters free instead of 4089, so the result also shows
  // which width was used.
  StoreLe16(&fat16[4], 0xFFF8);  // entry 2 used
  EXPECT_EQ(FreeBytes(big, fat16.data(), 8192), (clusters - 1) * 512);
}

// The JSON line of one image, parsed.
Json JsonOf(const std::string& line) { return Json::parse(line); }

// Splits at line feeds and drops them. "a\nb\n" and "a\nb" both give two lines: a final line feed
// adds no empty line, and a rest without one still counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // When no line feed follows, end is npos and the difference is a huge count, which substr cuts
    // to the end of the text.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(TraximgInfoTest, CompressedImage) {
  Traximg t;
  const Bytes disk = DiskWithEntries();
  // Sides 5, 6, 7 and 100 are left out of the file. Boot sector, FATs and root directory take
  // sectors 0 to 13, which lie on sides 0 and 1, so the free space and the listing are still those
  // of the full disk.
  t.files.AddFile("disk.cmp", CompressDisk(disk, 9, 23, {5, 6, 7, 100}).Bytes());
  EXPECT_EQ(t.Run({"info", "disk.cmp"}), 0);
  // The printed sums are over the disk as it reads after decoding, with 0xF6 in the sides that are
  // not stored, and not over the disk handed to CompressDisk.
  const ContentChecksums sums = SumsOf(ExpectedRaw(disk, 9, 23, {5, 6, 7, 100}));
  // Comparing the whole output fixes the label widths and the order of the lines. Neighbouring
  // sides are drawn together as 5-7 while 100 stands alone, and 160 less these four gives 156.
  EXPECT_EQ(t.console.output,
            std::string("Diskettenabzug:     /fake/disk.cmp\n"
                        "Format:             komprimiert, Revision 23\n"
                        "Text im Vorspann:   \"TEST\"\n"
                        "Letzter Zylinder:   79\n"
                        "Gespeichert:        156 von 160 Spurseiten\n"
                        "Nicht gespeichert:  5-7, 100 (gelesen als 0xF6)\n"
                        "Überzählige Bytes:  0\n"
                        "Spuren:             80\n"
                        "Seiten:             2\n"
                        "Sektoren pro Spur:  9\n"
                        "Bytes pro Sektor:   512\n"
                        "Sektoren:           1440\n"
                        "Spurseiten:         160 zu je 4608 Bytes\n"
                        "OEM-Name:           \"TESTDISK\"\n"
                        "Seriennummer:       keine (kein erweiterter Parameterblock)\n"
                        "Media-Byte:         0xF9\n"
                        "FAT:                2 Kopien zu je 3 Sektoren, die ersten 1536 Bytes "
                        "jeder Kopie stimmen überein\n") +
                "Frei laut FAT:      " +
                std::to_string(FreeBytes(ReadBpb(disk.data()), disk.data() + 512, 1536)) +
                " Bytes\n"
                "Inhalt:             737280 Bytes\n"
                "CRC32:              " +
                sums.crc32 +
                "\n"
                "MD5:                " +
                sums.md5 +
                "\n"
                "SHA-1:              " +
                sums.sha1 +
                "\n"
                "SHA-256:            " +
                sums.sha256 + "\n" + kRootListing);
  EXPECT_EQ(t.console.errors, "");
  // A single open for reading and no write: info must not alter the image.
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
    // Null when the file holds the whole disk, which calls for the size and all four checksums.
    // Otherwise the exact line that takes their place.
    const char* content;
  } cases[] = {
      {"raw", 0, 0, "Format:             Rohformat\nÜberzählige Bytes:  0\n", nullptr},
      {"raw with trailing bytes", 0, 3, "Format:             Rohformat\nÜberzählige Bytes:  3\n",
       nullptr},
      {"raw behind a header", 100, 0,
       "Format:             Rohformat hinter einem Vorspann von 100 Bytes\n"
       "Überzählige Bytes:  0\n",
       nullptr},
      {"raw shorter than its disk", 100, -4608,
       "Format:             Rohformat hinter einem Vorspann von 100 Bytes, Datei um 4608 Bytes "
       "kürzer als die Diskette\nÜberzählige Bytes:  0\n",
       "Inhalt:             737280 Bytes, keine Prüfsummen (die Datei ist kürzer als die "
       "Diskette)\n"},
  };
  const ContentChecksums sums = SumsOf(disk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Traximg t;
    Bytes file(c.header, 0);
    file.insert(file.end(), disk.begin(), disk.end());
    // Growing fills with 0x33, shrinking cuts from the end. The sum is made in signed 64 bits
    // because change can be negative: 737380 - 4608 gives 732772.
    file.resize(static_cast<size_t>(static_cast<int64_t>(file.size()) + c.change), 0x33);
    t.files.AddFile("disk.img", file);
    EXPECT_EQ(t.Run({"info", "disk.img"}), 0);
    // The first geometry line is included, so an extra line between it and the format lines would
    // be noticed.
    const std::string head =
        "Diskettenabzug:     /fake/disk.img\n" + std::string(c.lines) + "Spuren:             80\n";
    EXPECT_EQ(t.console.output.substr(0, head.size()), head);
    // Every whole form of the disk has the disk's own checksums.
    const std::string content =
        c.content != nullptr
            ? c.content
            : "Inhalt:             737280 Bytes\nCRC32:              " + sums.crc32 +
                  "\nMD5:                " + sums.md5 + "\nSHA-1:              " + sums.sha1 +
                  "\nSHA-256:            " + sums.sha256 + "\n";
    EXPECT_NE(t.console.output.find(content), std::string::npos) << t.console.output;
    // The shortened file lacks only its last track side, far behind the root directory, so even
    // there the listing is complete.
    EXPECT_TRUE(t.console.output.ends_with(kRootListing));
  }
}

TEST(TraximgInfoTest, OneFatHasNothingToCompare) {
  Geometry g = Floppy360();
  // A lone copy must be reported as having nothing to compare, and not as copies that agree.
  g.fat_count = 1;
  Traximg t;
  t.files.AddFile("one.img", DiskFor(g));
  EXPECT_EQ(t.Run({"info", "one.img"}), 0);
  EXPECT_NE(t.console.output.find("FAT:                1 Kopie zu je 2 Sektoren, nichts zu "
                                  "vergleichen\n"),
            std::string::npos);
}

// Shown, not refused: which copy differs and where, in both forms; the
// copies keep refusing the image.
TEST(TraximgInfoTest, DifferingFatCopiesAreShown) {
  Bytes differing = DiskFor(Floppy720());
  // Copies count from 0 here and from 1 in the report, so index 1 appears as copy 2. Flipping a
  // bit makes the byte differ whatever its value was.
  differing[FatCopyAt(Floppy720(), 1) + 17] ^= 1;
  for (const Bytes& file : {differing, CompressDisk(differing, 9, 24).Bytes()}) {
    Traximg t;
    t.files.AddFile("disk.img", file);
    EXPECT_EQ(t.Run({"info", "disk.img"}), 0) << t.console.errors;
    EXPECT_NE(t.console.output.find("FAT:                2 Kopien zu je 3 Sektoren, die Kopien "
                                    "unterscheiden sich: Kopie 2 weicht zuerst bei Byte 17 von "
                                    "Kopie 1 ab\n"),
              std::string::npos)
        << t.console.output;
    Traximg j;
    j.files.AddFile("disk.img", file);
    EXPECT_EQ(j.Run({"info", "--json", "disk.img"}), 0);
    const Json fat = JsonOf(j.console.output)["fat"];
    EXPECT_EQ(fat["identical"], false);
    EXPECT_EQ(fat["first_difference"], (Json{{"copy", 2}, {"offset", 17}}));
    // The checksums are over the disk with its differing copy as it stands; nothing is evened out
    // before hashing.
    EXPECT_EQ(JsonOf(j.console.output)["disk"]["sha256"], SumsOf(differing).sha256);

    Traximg copy;
    copy.files.AddFile("disk.img", file);
    // The file size tells the two forms apart, since the raw file has exactly the disk's bytes.
    // Either way the refusal has to leave no target file, which is checked next.
    EXPECT_EQ(copy.Run({"convert", "disk.img", "out.img"}), file.size() == differing.size()
                                                                ? 65535    // raw: no image
                                                                : 65534);  // compressed: -2
    EXPECT_FALSE(copy.files.Exists("out.img"));
  }
}

// Every key, for a raw, a headered and a compressed form of one disk whose
// root holds code page 437 letters and control bytes: the same disk object
// for all three.
TEST(TraximgInfoJsonTest, EveryKeyForEveryForm) {
  Bytes disk = DiskWithEntries();
  // An extended parameter block: serial, label and file system type.
  disk[0x26] = 0x29;
  // Stored low byte first and shown high half first, in two groups of four hex digits: 1A2B-3C4D.
  StoreLe32(&disk[0x27], 0x1A2B3C4D);
  // 0x8E is Ä in code page 437. The label fills the 11 bytes up to the type field at 0x36, and the
  // blanks that pad either field are dropped in the JSON values.
  std::memcpy(&disk[0x2B],
              "K\x8E"
              "SE 1994  ",
              11);
  std::memcpy(&disk[0x36], "FAT12   ", 8);
  // A header of zeros before the disk and five bytes behind it. Both are counted in the report,
  // but neither may change the directory or the checksums.
  Bytes headered(512, 0);
  headered.insert(headered.end(), disk.begin(), disk.end());
  headered.insert(headered.end(), {1, 2, 3, 4, 5});
  const Bytes compressed = CompressDisk(disk, 9, 24, {7}).Bytes();

  Traximg t;
  t.files.AddFile("raw.img", disk);
  t.files.AddFile("head.img", headered);
  t.files.AddFile("disk.cmp", compressed);
  t.files.AddFile("full.cmp", CompressDisk(disk, 9, 22).Bytes());
  EXPECT_EQ(t.Run({"info", "--json", "raw.img", "head.img", "disk.cmp", "full.cmp"}), 0);
  const std::vector<std::string> lines = Lines(t.console.output);
  // A fatal check, because the indexing below would run past the vector if fewer lines came.
  ASSERT_EQ(lines.size(), 4u) << t.console.output;

  const ContentChecksums raw_sums = SumsOf(disk);
  const Json raw = JsonOf(lines[0]);
  // JSON gives the path as it was typed, whereas the text form shows the full name with /fake/ in
  // front.
  EXPECT_EQ(raw["path"], "raw.img");
  EXPECT_EQ(raw["format"], "raw");
  EXPECT_EQ(raw["header_bytes"], 0);
  EXPECT_EQ(raw["trailing_bytes"], 0);
  EXPECT_EQ(raw["missing_bytes"], 0);
  EXPECT_TRUE(raw["compressed"].is_null());
  // Comparing the whole object, and not value by value, also catches a key too many or too few.
  EXPECT_EQ(raw["geometry"], (Json{{"bytes_per_sector", 512},
                                   {"sectors_per_track", 9},
                                   {"heads", 2},
                                   {"cylinders", 80},
                                   {"total_sectors", 1440},
                                   {"track_sides", 160}}));
  EXPECT_EQ(raw["boot_sector"], (Json{{"oem_name", "TESTDISK"},
                                      {"volume_label", "KÄSE 1994"},
                                      {"serial", "1A2B-3C4D"},
                                      {"fs_type", "FAT12"},
                                      {"media", 0xF9}}));
  const Bpb b = ReadBpb(disk.data());
  EXPECT_EQ(raw["fat"], (Json{{"copies", 2},
                              {"identical", true},
                              {"free_bytes", FreeBytes(b, disk.data() + 512, 1536)},
                              {"first_difference", nullptr}}));
  const Json root = raw["root"];
  ASSERT_EQ(root.size(), 6u);
  // Attributes stay the number found on disk, and the date is written year first, unlike the
  // letters and the German date of the text listing.
  EXPECT_EQ(root[0], (Json{{"name", "ARCHIV 1994"},
                           {"attributes", 8},
                           {"size", 0},
                           {"date", "1994-05-31"},
                           {"time", "06:22:10"}}));
  EXPECT_EQ(root[1]["attributes"], 7);
  EXPECT_EQ(root[1]["size"], 40774);
  EXPECT_EQ(root[2]["name"], "MÜLLER.TXT");
  EXPECT_EQ(root[3]["name"], "σSTER.BAT");  // 0x05 stands for 0xE5
  EXPECT_EQ(root[3]["date"], "2026-12-24");
  EXPECT_EQ(root[4]["time"], "23:59:58");
  EXPECT_EQ(root[5]["name"], "ESC\x1B[2J");  // the control byte as it is, escaped by JSON
  EXPECT_NE(lines[0].find(R"("ESC\u001b[2J")"), std::string::npos);
  EXPECT_EQ(raw["disk"], (Json{{"bytes", 737280},
                               {"crc32", raw_sums.crc32},
                               {"md5", raw_sums.md5},
                               {"sha1", raw_sums.sha1},
                               {"sha256", raw_sums.sha256}}));

  const Json head = JsonOf(lines[1]);
  EXPECT_EQ(head["header_bytes"], 512);
  EXPECT_EQ(head["trailing_bytes"], 5);
  EXPECT_EQ(head["disk"], raw["disk"]);
  EXPECT_EQ(head["root"], raw["root"]);

  // Side 7 is not stored: the disk it stands for has 0xF6 there.
  const Json cmp = JsonOf(lines[2]);
  EXPECT_EQ(cmp["format"], "compressed");
  EXPECT_EQ(cmp["header_bytes"], 184);
  EXPECT_EQ(cmp["trailing_bytes"], 0);
  EXPECT_EQ(cmp["compressed"],
            (Json{{"revision", 24}, {"text", "TEST"}, {"stored_track_sides", 159}}));
  EXPECT_EQ(cmp["geometry"], raw["geometry"]);
  EXPECT_EQ(cmp["boot_sector"], raw["boot_sector"]);
  EXPECT_EQ(cmp["disk"]["sha256"], SumsOf(ExpectedRaw(disk, 9, 24, {7})).sha256);
  EXPECT_NE(cmp["disk"]["sha256"], raw["disk"]["sha256"]);

  // Every side stored: the very disk, so the very checksums.
  const Json full = JsonOf(lines[3]);
  EXPECT_EQ(full["header_bytes"], 166);
  // With revision 22 the header is 18 bytes shorter than the 184 of revision 24, and revision and
  // text are reported as null.
  EXPECT_EQ(full["compressed"],
            (Json{{"revision", nullptr}, {"text", nullptr}, {"stored_track_sides", 160}}));
  EXPECT_EQ(full["disk"], raw["disk"]);
}

TEST(TraximgInfoJsonTest, TrailingBytesOfACompressedImageAndMissingBytesOfAShortRawOne) {
  const Bytes disk = DiskFor(Floppy720());
  Bytes compressed = CompressDisk(disk, 9, 24).Bytes();
  // Nine bytes behind the compressed data do not make the image invalid; they are only counted.
  compressed.insert(compressed.end(), 9, 0x55);
  Bytes shorter = disk;
  // The file ends 1000 bytes early. The report still gives the disk's full 737280 bytes as its
  // size, but the checksums become null, since the content they would cover is not all there.
  shorter.resize(disk.size() - 1000);
  Traximg t;
  t.files.AddFile("a.cmp", compressed);
  t.files.AddFile("short.img", shorter);
  EXPECT_EQ(t.Run({"info", "--json", "a.cmp", "short.img"}), 0);
  const std::vector<std::string> lines = Lines(t.console.output);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(JsonOf(lines[0])["trailing_bytes"], 9);
  const Json s = JsonOf(lines[1]);
  EXPECT_EQ(s["missing_bytes"], 1000);
  EXPECT_EQ(s["disk"], (Json{{"bytes", 737280},
                             {"crc32", nullptr},
                             {"md5", nullptr},
                             {"sha1", nullptr},
                             {"sha256", nullptr}}));
}

// Many images, some broken: each reported in turn, the broken ones on
// standard error and as error objects, the status that of the first.
TEST(TraximgInfoTest, ManyImagesWithBrokenOnesAmongThem) {
  // The sides before the last stay readable, so the fault lies far behind the boot sector and the
  // directory.
  CompressedFile bad = CompressDisk(DiskFor(Floppy720()), 9, 24);
  bad.stored.back() = {0x00, 0x01};  // the last side decodes to one byte
  const Bytes bad_side = bad.Bytes();
  for (bool json : {false, true}) {
    SCOPED_TRACE(json);
    Traximg t;
    t.files.AddFile("a.img", DiskFor(Floppy720()));
    t.files.AddFile("junk.img", Bytes(20000, 0));
    t.files.AddFile("bad.cmp", bad_side);
    t.files.AddFile("c.img", DiskFor(Floppy360()));
    std::vector<std::string> words = {"info",     "a.img",   "missing.img",
                                      "junk.img", "bad.cmp", "c.img"};
    // Placed right after the command, so the images keep their order in both rounds.
    if (json) words.insert(words.begin() + 1, "--json");
    EXPECT_EQ(t.Run(words), 2);  // "nicht gefunden", the first failure
    // The same messages are expected in both rounds: the error objects of the JSON form come in
    // addition to standard error, not in its place.
    EXPECT_EQ(t.console.errors,
              "\nDatei /fake/missing.img nicht gefunden\n\n"
              "\nUngültiger Diskettenabzug /fake/junk.img\n\n"
              "\nUngültiger Diskettenabzug /fake/bad.cmp\n\n");
    if (!json) {
      EXPECT_TRUE(t.console.output.starts_with("Diskettenabzug:     /fake/a.img\n"));
      // A blank line parts two reports, and the three failures between them leave nothing in the
      // text output.
      EXPECT_NE(t.console.output.find("\n\nDiskettenabzug:     /fake/c.img\n"), std::string::npos);
      // The broken last side has to be found before the first line of a report is printed, or the
      // image's name would appear here.
      EXPECT_EQ(t.console.output.find("bad.cmp"), std::string::npos);
      continue;
    }
    const std::vector<std::string> lines = Lines(t.console.output);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(JsonOf(lines[0])["path"], "a.img");
    // The message is the error text without the line feeds around it. The status is the low byte
    // of the code: 2 stays 2, and 65535 becomes 255.
    EXPECT_EQ(JsonOf(lines[1]), (Json{{"path", "missing.img"},
                                      {"error",
                                       {{"code", 2},
                                        {"status", 2},
                                        {"message", "Datei /fake/missing.img nicht gefunden"}}}}));
    EXPECT_EQ(JsonOf(lines[2])["error"],
              (Json{{"code", 65535},
                    {"status", 255},
                    {"message", "Ungültiger Diskettenabzug /fake/junk.img"}}));
    EXPECT_EQ(JsonOf(lines[3])["error"]["code"], 65535);
    EXPECT_EQ(JsonOf(lines[4])["geometry"]["total_sectors"], 720);
  }
  // The status is the first failure's, whatever comes after it.
  Traximg t;
  t.files.AddFile("junk.img", Bytes(20000, 0));
  // Here 65535 comes first and is kept over 2, while above 2 came first and was kept over 65535.
  // The result is thus neither the largest, the smallest nor the last code.
  EXPECT_EQ(t.Run({"info", "--json", "junk.img", "missing.img"}), 65535);
}

TEST(TraximgInfoTest, NoMemoryIsReportedWithItsCode) {
  Traximg t;
  t.files.AddFile("a.img", DiskFor(Floppy720()));
  // Run is tied to the platform with the arena heap, so a second platform is put together from the
  // same files and console and a heap that refuses an allocation.
  ScriptedHeap heap;
  heap.refuse = {1};
  Platform platform{t.files, t.console, t.clock, heap, t.drives};
  // Zero remains if the entry point returns without throwing, and then the check below fails.
  uint16_t exit_value = 0;
  try {
    TraximgEntry(platform, {"info", "--json", "a.img"});
  } catch (const ProgramEnd& end) {
    exit_value = end.exit_value;
  }
  EXPECT_EQ(exit_value, 65000);
  // 65000 is 253 x 256 + 232, hence the status 232. The whole output is parsed at once, so it must
  // be a single JSON value, with at most white space around it.
  EXPECT_EQ(JsonOf(t.console.output)["error"],
            (Json{{"code", 65000}, {"status", 232}, {"message", "Ungenügender Arbeitsspeicher"}}));
}

// Failures of the container: the catalogue's text under the image's full
// name on standard error, and the code as exit value, as trax reports them.
TEST(TraximgInfoTest, ContainerFailuresEndThroughTheCatalogue) {
  const struct {
    const char* name;
    Bytes file;  // empty: no file at all
    uint16_t exit_value;
    const char* message;
  } cases[] = {
      {"missing", {}, 2, "\nDatei /fake/disk.img nicht gefunden\n\n"},
      {"no image", Bytes(20000, 0), 65535, "\nUngültiger Diskettenabzug /fake/disk.img\n\n"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"info", "convert"}) {
      SCOPED_TRACE(std::string(c.name) + " " + command);
      Traximg t;
      if (!c.file.empty()) t.files.AddFile("disk.img", c.file);
      EXPECT_EQ(t.Run({command, "disk.img"}), c.exit_value);
      EXPECT_EQ(t.console.errors, c.message);
      EXPECT_EQ(t.console.output, "");
      // The run ends by an exception, and the handles must be closed on that way out too.
      EXPECT_EQ(t.files.OpenHandles(), 0);
      // convert has to find out that a file is no image before it asks for write access to it.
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
            "737280 Bytes.\n");
  EXPECT_TRUE(t.files.Content("disk.cmp") == ExpectedRaw(disk, 9, 24, {9}));
  EXPECT_FALSE(t.files.Exists("~IMG~HD~.TMP"));
  // The order matters: the image is first examined read-only, then opened for writing, and only
  // then is the temporary file made. A raw image, as in the next test, never gets past the first
  // open.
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

TEST(TraximgConvertTest, FailureOfTheTemporaryFileIsReportedUnderTheImagesName) {
  Traximg t;
  const Bytes compressed = CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes();
  t.files.AddFile("disk.cmp", compressed);
  // Failures are keyed by the full name, and the value is the code that the open ends with. The
  // image is already open for writing by then, so its unchanged content below shows that nothing
  // in it was altered before the temporary file was there.
  t.files.fail_open["/fake/~IMG~HD~.TMP"] = 5;
  EXPECT_EQ(t.Run({"convert", "disk.cmp"}), 5);
  // The user never named the temporary file, so the message speaks of the image.
  EXPECT_EQ(t.console.errors, "\nZugriff auf Datei /fake/disk.cmp verweigert\n\n");
  EXPECT_TRUE(t.files.Content("disk.cmp") == compressed);
}

// The three kinds into a new raw file: the disk content, the source only
// read, the new file made exclusively.
TEST(TraximgConvertToFileTest, EveryKindBecomesTheRawDisk) {
  const Bytes disk = DiskWithEntries();
  // 300 header bytes, the disk, 77 trailing bytes that are not the disk's.
  Bytes headered(300 + disk.size() + 77, 0x22);
  // Header and tail have fill values of their own, so a copy that starts or stops at the wrong
  // place brings them into the output.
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
    // The target is written directly, without a temporary file, and the source is never opened for
    // writing.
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
    // 65529 is -7 in 16 bits. The two bytes in the target must survive, so an existing file ends
    // the command before anything is written.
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
    // One sector short. info can still describe such a file, but convert must refuse it before the
    // target is created, so that no partial copy is left.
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
    // 10000 bytes are two whole track sides of 4608 and 784 bytes of a third, so the space runs
    // out inside a side.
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

// ---- the command line ----

std::string HelpText() {
  Traximg help;
  // A fatal assertion would not compile here, because it returns without a value from a function
  // that must return a string.
  EXPECT_EQ(help.Run({"--help"}), 0);
  return help.console.output;
}

TEST(TraximgCommandLineTest, HelpAndVersion) {
  const std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("TRAXIMG  Version 2.0d  "));
  EXPECT_EQ(help.find('\r'), std::string::npos);
  EXPECT_NE(help.find("   traximg info [--json] <Abzug>...\n"), std::string::npos);
  EXPECT_NE(help.find("   traximg convert <Abzug> [<Ziel>]\n"), std::string::npos);
  EXPECT_NE(help.find("   traximg create <Abzug> [KB]\n"), std::string::npos);
  // Help is given wherever its option stands, before or after the command, and even beside the
  // size 1000, which create refuses in a test below. "--he" shows that a long option may be
  // shortened.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"-h"},
                                             {"--help"},
                                             {"--he"},
                                             {"--help", "info"},
                                             {"info", "--help"},
                                             {"info", "a.img", "-h"},
                                             {"create", "-h", "a.img", "1000"},
                                             {"convert", "--help"}}) {
    SCOPED_TRACE(words[0] + " " + (words.size() > 1 ? words[1] : ""));
    Traximg t;
    EXPECT_EQ(t.Run(words), 0);
    EXPECT_EQ(t.console.output, help);
    EXPECT_EQ(t.console.errors, "");
    EXPECT_TRUE(t.files.opened.empty());
  }
  for (const char* version : {"-V", "--version", "--vers"}) {
    Traximg t;
    EXPECT_EQ(t.Run({version}), 0);
    EXPECT_EQ(t.console.output, "traximg 2.0d\n");
  }
}

// Options anywhere before "--"; after it, everything is an operand.
TEST(TraximgCommandLineTest, OptionsAnywhereBeforeTheEnd) {
  const Bytes disk = DiskFor(Floppy720());
  // In the row with a leading "--" only the options ahead of the command are closed: the later
  // --json still takes effect, as two JSON lines are expected. Behind the command, "--" turns what
  // follows into operands.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"info", "--json", "a.img", "b.img"},
                                             {"info", "a.img", "--json", "b.img"},
                                             {"info", "a.img", "b.img", "--json"},
                                             {"info", "--js", "a.img", "b.img"},
                                             {"--", "info", "a.img", "--json", "b.img"},
                                             {"info", "--json", "--", "a.img", "b.img"}}) {
    // Needs at least three words in each row.
    SCOPED_TRACE(words[1] + " " + words[2]);
    Traximg t;
    t.files.AddFile("a.img", disk);
    t.files.AddFile("b.img", disk);
    EXPECT_EQ(t.Run(words), 0) << t.console.errors;
    const std::vector<std::string> lines = Lines(t.console.output);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(JsonOf(lines[1])["path"], "b.img");
  }
  // "--json" after "--" names a file.
  Traximg t;
  t.files.AddFile("--json", disk);
  EXPECT_EQ(t.Run({"info", "--", "--json"}), 0);
  EXPECT_TRUE(t.console.output.starts_with("Diskettenabzug:     /fake/--json\n"));
}

TEST(TraximgCommandLineTest, WrongCommandLines) {
  const std::string help = HelpText();
  // Taken from the help itself, from "Gebrauch:" to its end, so a new option changes both sides of
  // the comparison together.
  const std::string usage = help.substr(help.find("Gebrauch:"));
  const struct {
    // Commands are case-sensitive, and each has its own options: -V is known before the command
    // but not after info, and --json is unknown to convert. A size of -1 starts with a dash and is
    // therefore read as an option.
    std::vector<std::string> words;
    // Null where the wording of the first line is not checked, only the usage text and the exit
    // value.
    const char* what;
  } cases[] = {
      {{}, "kein Befehl angegeben"},
      {{"--"}, "kein Befehl angegeben"},
      {{"frob", "x.img"}, "unbekannter Befehl \"frob\""},
      {{"INFO", "a.img"}, "unbekannter Befehl \"INFO\""},
      {{"--frob"}, "unbekannte Option --frob"},
      {{"-x", "info", "a.img"}, "unbekannte Option -x"},
      {{"--version=2"}, "Option --version nimmt keinen Wert an"},
      {{"info"}, "info: kein Abzug angegeben"},
      {{"info", "--json"}, "info: kein Abzug angegeben"},
      {{"info", "--jsonx", "a.img"}, "unbekannte Option --jsonx"},
      {{"info", "--json=yes", "a.img"}, "Option --json nimmt keinen Wert an"},
      {{"info", "-j", "a.img"}, "unbekannte Option -j"},
      {{"info", "-V", "a.img"}, "unbekannte Option -V"},
      {{"convert"}, "convert: kein Abzug angegeben"},
      {{"convert", "a.img", "b.img", "c.img"}, "convert: zu viele Operanden"},
      {{"convert", "--json", "a.img"}, "unbekannte Option --json"},
      {{"create"}, "create: kein Abzug angegeben"},
      {{"create", "a.img", "720", "x"}, "create: zu viele Operanden"},
      {{"create", "a.img", "-1"}, "unbekannte Option -1"},
      {{"create", "a.img", "720k"}, nullptr},
      {{"create", "a.img", "1000"}, nullptr},
  };
  for (const auto& c : cases) {
    // back() on an empty vector is undefined, so the row without words gets a label of its own.
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words.back());
    Traximg t;
    EXPECT_EQ(t.Run(c.words), 65500);
    EXPECT_EQ(t.console.output, "");
    const size_t line_end = t.console.errors.find('\n');
    // Without a line feed, line_end + 1 would wrap round to 0 and the whole text would be compared
    // with the usage, so the test stops here.
    ASSERT_NE(line_end, std::string::npos);
    if (c.what != nullptr) {
      EXPECT_EQ(t.console.errors.substr(0, line_end), std::string("traximg: ") + c.what);
    }
    EXPECT_EQ(t.console.errors.substr(line_end + 1), usage);
    // The words are checked before a file is opened, so a wrong last operand cannot leave a
    // command half done.
    EXPECT_TRUE(t.files.opened.empty());
  }
}

}  // namespace
}  // namespace trax::testing
