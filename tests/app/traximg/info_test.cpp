/*
 * Builds disk images in memory, raw, behind a header, compressed and IMD, runs traximg's info
 * command on them and compares the text report or the JSON lines with values worked out from the
 * same disk bytes. The checksums describe the disk an image stands for, not the file, so the tests
 * compute them over the expanded disk, and different forms of one disk must agree. Broken images
 * check the other path: a message on standard error, an error object in JSON, and the first
 * failure's code as exit value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/traximg/image_report.h"
#include "image/free_space.h"
#include "image/imd_format.h"
#include "image/unread_marker.h"
#include "support/compressed_fixture.h"
#include "support/image_fixture.h"
#include "support/imd_fixture.h"
#include "support/traximg_fixture.h"
#include "util/le.h"
#include "util/program_end.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TraximgInfoTest, CompressedImage) {
  Traximg t;
  const Bytes disk = DiskWithEntries();
  // Four of the 160 track sides are left out, which gives the 156 stored ones. The report joins
  // neighbours into a range, 5-7, and lists 100 by itself.
  t.files.AddFile("disk.cmp", CompressDisk(disk, 9, 23, {5, 6, 7, 100}).Bytes());
  EXPECT_EQ(t.Run({"info", "disk.cmp"}), 0);
  // The sums are taken over the disk with the absent sides filled in, not over the original disk,
  // whose bytes on those four sides are lost to the compressed file.
  const ContentChecksums sums = SumsOf(ExpectedRaw(disk, 9, 23, {5, 6, 7, 100}));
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
  // One open, for reading, and no write: info must not change the image it describes.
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
    // Null means that the image is whole and the block with the disk's checksums is expected;
    // otherwise this is the line that takes its place.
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
    // The sum is done in signed 64 bits because change can be negative: 100 + 737280 - 4608 =
    // 732772 bytes. The fill value 0x33 matters only when the file grows.
    file.resize(static_cast<size_t>(static_cast<int64_t>(file.size()) + c.change), 0x33);
    t.files.AddFile("disk.img", file);
    EXPECT_EQ(t.Run({"info", "disk.img"}), 0);
    // Ends with the line for the tracks, so the comparison also fails if an additional line
    // appears between the format and the geometry.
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
    // Holds for the shortened file too: the missing 4608 bytes are the last track side, far behind
    // the root directory.
    EXPECT_TRUE(t.console.output.ends_with(kRootListing));
  }
}

TEST(TraximgInfoTest, OneFatHasNothingToCompare) {
  Geometry g = Floppy360();
  // Set before the disk is built, so that parameter block and layout both have a single FAT; the
  // report then uses the singular and makes no claim about agreement.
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
  // FatCopyAt counts copies from 0 and the report from 1, so copy 1 here is "Kopie 2" there.
  // Flipping a bit guarantees a difference whatever the byte was, and 17 is the offset within the
  // copy, not on the disk.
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
    const json::Value fat = JsonOf(j.console.output)["fat"];
    EXPECT_EQ(fat["identical"], false);
    EXPECT_EQ(fat["first_difference"], (json::Value::Object({{"copy", 2}, {"offset", 17}})));
    // The checksums cover the disk as it is, with the differing copy; nothing is evened out before
    // hashing.
    EXPECT_EQ(JsonOf(j.console.output)["disk"]["sha256"], SumsOf(differing).sha256);

    Traximg copy;
    copy.files.AddFile("disk.img", file);
    // The file's length tells the two forms apart, as only the raw one is as long as the disk. In
    // 16 bits 65535 is -1 and 65534 is -2, so the same disagreement ends with a different code for
    // each form.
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
  // Stored with the lowest byte first, 4D 3C 2B 1A, and shown as two halves with the high one in
  // front: 1A2B-3C4D.
  StoreLe32(&disk[0x27], 0x1A2B3C4D);
  // The label field is exactly 11 bytes, padded with blanks and without a terminating zero. 0x8E
  // is Ä in code page 437, and the report drops the padding: "KÄSE 1994".
  std::memcpy(&disk[0x2B],
              "K\x8E"
              "SE 1994  ",
              11);
  std::memcpy(&disk[0x36], "FAT12   ", 8);
  // A header of zeros holds no boot sector, so the disk has to be found behind it; the five bytes
  // at the end belong to neither.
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
  // One line per image, in the order of the command line; the indexes below depend on that.
  ASSERT_EQ(lines.size(), 4u) << t.console.output;

  const ContentChecksums raw_sums = SumsOf(disk);
  const json::Value raw = JsonOf(lines[0]);
  // JSON repeats the path as it was typed, while the text report and the messages use the full
  // name.
  EXPECT_EQ(raw["path"], "raw.img");
  EXPECT_EQ(raw["format"], "raw");
  EXPECT_EQ(raw["header_bytes"], 0);
  EXPECT_EQ(raw["trailing_bytes"], 0);
  EXPECT_EQ(raw["missing_bytes"], 0);
  // The key is present with null for other formats, so a reader of the JSON finds the same keys in
  // each line.
  EXPECT_TRUE(raw["compressed"].IsNull());
  EXPECT_EQ(raw["geometry"], (json::Value::Object({{"bytes_per_sector", 512},
                                                   {"sectors_per_track", 9},
                                                   {"heads", 2},
                                                   {"cylinders", 80},
                                                   {"total_sectors", 1440},
                                                   {"track_sides", 160}})));
  EXPECT_EQ(raw["boot_sector"], (json::Value::Object({{"oem_name", "TESTDISK"},
                                                      {"volume_label", "KÄSE 1994"},
                                                      {"serial", "1A2B-3C4D"},
                                                      {"fs_type", "FAT12"},
                                                      {"media", 0xF9}})));
  const Bpb b = ReadBpb(disk.data());
  EXPECT_EQ(raw["fat"], (json::Value::Object({{"copies", 2},
                                              {"identical", true},
                                              {"free_bytes", FreeBytes(b, disk.data() + 512, 1536)},
                                              {"first_difference", nullptr}})));
  const json::Value root = raw["root"];
  ASSERT_EQ(root.Size(), 6u);
  // Attribute 8 is the volume label, which stands in the root directory like a file and is listed
  // with it.
  EXPECT_EQ(root[0], (json::Value::Object({{"name", "ARCHIV 1994"},
                                           {"attributes", 8},
                                           {"size", 0},
                                           {"date", "1994-05-31"},
                                           {"time", "06:22:10"}})));
  // 7 is read-only, hidden and system together, 1 + 2 + 4; such entries are listed as well.
  EXPECT_EQ(root[1]["attributes"], 7);
  EXPECT_EQ(root[1]["size"], 40774);
  EXPECT_EQ(root[2]["name"], "MÜLLER.TXT");
  // In a FAT directory 0xE5 as first byte marks a deleted entry, so a name that really starts with
  // that character is stored with 0x05 and has to be turned back.
  EXPECT_EQ(root[3]["name"], "σSTER.BAT");  // 0x05 stands for 0xE5
  EXPECT_EQ(root[3]["date"], "2026-12-24");
  EXPECT_EQ(root[4]["time"], "23:59:58");
  EXPECT_EQ(root[5]["name"], "ESC\x1B[2J");  // the control byte as it is, escaped by JSON
  // Parsing has already undone the escape in the value above, so the unparsed line is searched to
  // see that no bare control byte is printed.
  EXPECT_NE(lines[0].find(R"("ESC\u001b[2J")"), std::string::npos);
  EXPECT_EQ(raw["disk"], (json::Value::Object({{"bytes", 737280},
                                               {"crc32", raw_sums.crc32},
                                               {"md5", raw_sums.md5},
                                               {"sha1", raw_sums.sha1},
                                               {"sha256", raw_sums.sha256}})));

  const json::Value head = JsonOf(lines[1]);
  EXPECT_EQ(head["header_bytes"], 512);
  EXPECT_EQ(head["trailing_bytes"], 5);
  // Header and trailing bytes are left out of the hashing, so the whole disk object equals that of
  // the raw file.
  EXPECT_EQ(head["disk"], raw["disk"]);
  EXPECT_EQ(head["root"], raw["root"]);

  // Side 7 is not stored: the disk it stands for has 0xF6 there.
  const json::Value cmp = JsonOf(lines[2]);
  EXPECT_EQ(cmp["format"], "compressed");
  EXPECT_EQ(cmp["header_bytes"], 184);
  EXPECT_EQ(cmp["trailing_bytes"], 0);
  EXPECT_EQ(
      cmp["compressed"],
      (json::Value::Object({{"revision", 24}, {"text", "TEST"}, {"stored_track_sides", 159}})));
  EXPECT_EQ(cmp["geometry"], raw["geometry"]);
  EXPECT_EQ(cmp["boot_sector"], raw["boot_sector"]);
  EXPECT_EQ(cmp["disk"]["sha256"], SumsOf(ExpectedRaw(disk, 9, 24, {7})).sha256);
  // Proves that side 7 did not consist of 0xF6 already; otherwise the comparison before this one
  // would hold even if the fill were ignored.
  EXPECT_NE(cmp["disk"]["sha256"], raw["disk"]["sha256"]);

  // Every side stored: the very disk, so the very checksums.
  const json::Value full = JsonOf(lines[3]);
  EXPECT_EQ(full["header_bytes"], 166);
  // Although the fixture was given 22, this form reports neither revision nor text, and both keys
  // stay with null. The count is the full 160.
  EXPECT_EQ(full["compressed"],
            (json::Value::Object(
                {{"revision", nullptr}, {"text", nullptr}, {"stored_track_sides", 160}})));
  EXPECT_EQ(full["disk"], raw["disk"]);
}

TEST(TraximgInfoJsonTest, TrailingBytesOfACompressedImageAndMissingBytesOfAShortRawOne) {
  const Bytes disk = DiskFor(Floppy720());
  Bytes compressed = CompressDisk(disk, 9, 24).Bytes();
  // These bytes follow the last stored side. They are counted as trailing and do not make the
  // image invalid.
  compressed.insert(compressed.end(), 9, 0x55);
  Bytes shorter = disk;
  shorter.resize(disk.size() - 1000);
  Traximg t;
  t.files.AddFile("a.cmp", compressed);
  t.files.AddFile("short.img", shorter);
  EXPECT_EQ(t.Run({"info", "--json", "a.cmp", "short.img"}), 0);
  const std::vector<std::string> lines = Lines(t.console.output);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(JsonOf(lines[0])["trailing_bytes"], 9);
  const json::Value s = JsonOf(lines[1]);
  EXPECT_EQ(s["missing_bytes"], 1000);
  // The size is that of the disk by its geometry, 737280, not of the file, which is 1000 bytes
  // shorter. The sums are null rather than taken over a part of the disk.
  EXPECT_EQ(s["disk"], (json::Value::Object({{"bytes", 737280},
                                             {"crc32", nullptr},
                                             {"md5", nullptr},
                                             {"sha1", nullptr},
                                             {"sha256", nullptr}})));
}

// Many images, some broken: each reported in turn, the broken ones on
// standard error and as error objects, the status that of the first.
// An IMD: its own object beside the usual keys, the sector counts adding up
// to the disk, and the checksums over what the copy writes (the markers of
// its unread sectors included).
TEST(TraximgInfoJsonTest, ImdObject) {
  const Bytes disk = DiskWithEntries();
  Bytes uniform = disk;
  // An IMD record of kind 2 holds one byte that stands for the whole sector, so sector 700 must be
  // uniform for that record to represent it.
  std::fill_n(uniform.begin() + 700 * 512, 512, 0xF6);
  ImdRecipe recipe;
  recipe.comment = "Archiv 1994";
  recipe.mode = 4;
  // Kinds 3 and 5 carry full data with a mark, deleted or read with an error, so they count as
  // normal too: 1440 - 1 compressed - 1 unavailable - 1 missing = 1437. Only the last two sectors
  // listed have no data.
  recipe.kinds = {{700, 2}, {701, 3}, {702, 5}, {703, kImdUnavailable}, {704, kImdNoRecord}};
  Traximg t;
  t.files.AddFile("disk.imd", ImdFor(uniform, Floppy720(), recipe));
  EXPECT_EQ(t.Run({"info", "--json", "disk.imd"}), 0) << t.console.errors;
  const json::Value j = JsonOf(t.console.output);
  EXPECT_EQ(j["format"], "imd");
  EXPECT_EQ(j["imd"], (json::Value::Object({{"comment", "Archiv 1994"},
                                            {"modes", json::Value::Array({4})},
                                            {"sectors", json::Value::Object({{"normal", 1437},
                                                                             {"compressed", 1},
                                                                             {"deleted", 1},
                                                                             {"data_error", 1},
                                                                             {"unavailable", 1},
                                                                             {"missing", 1}})},
                                            {"boot_sector_read", true},
                                            {"unread_sectors", json::Value::Array({703, 704})}})));
  // What a copy would write: sectors 701 and 702 keep their data despite their marks, and only the
  // two without data are replaced by markers.
  Bytes written = uniform;
  // 703 and 704 are sectors 2 and 3 of track side 78: cylinder 39, head 0.
  UnreadSectorMarker(39, 0, 2, written.data() + 703 * 512);
  // Sectors are numbered from 1 within a track side: side 78 begins at 78 x 9 = 702, so 704 is its
  // third. With two heads, side 78 is cylinder 39, head 0.
  UnreadSectorMarker(39, 0, 3, written.data() + 704 * 512);
  EXPECT_EQ(j["disk"]["sha256"], SumsOf(written).sha256);
}

TEST(TraximgInfoTest, ImdLines) {
  ImdRecipe recipe;
  recipe.comment = "Kasten 3";
  // Sector 0 is the boot sector, so the geometry has to come from the tracks. Kind 7 is both
  // deleted and read with an error and raises both counts though it is one sector. Sectors 0 and 9
  // are the two not read, leaving 1438 normal.
  recipe.kinds = {{0, kImdUnavailable}, {5, 7}, {9, kImdNoRecord}};
  Traximg t;
  t.files.AddFile("disk.imd", ImdFor(DiskWithEntries(), Floppy720(), recipe));
  EXPECT_EQ(t.Run({"info", "disk.imd"}), 0) << t.console.errors;
  EXPECT_NE(t.console.output.find("Format:             IMD\n"
                                  "Kommentar:          \"Kasten 3\"\n"
                                  "Modi:               3\n"
                                  "Sektoren im IMD:    1438 normal, 0 komprimiert, 1 nicht "
                                  "verfügbar, 1 fehlen\n"
                                  "Markiert:           1 gelöscht, 1 mit Datenfehler\n"
                                  "Bootsektor:         nicht gelesen; Geometrie aus den Spuren\n"
                                  "Nicht gelesen:      2 Sektoren\n"),
            std::string::npos)
      << t.console.output;
  // No boot sector read: the standard format's parameters, nothing invented.
  EXPECT_NE(t.console.output.find("OEM-Name:           \"\"\n"), std::string::npos);
  // With no boot sector read there is no extended parameter block either, so no serial number may
  // appear.
  EXPECT_NE(t.console.output.find("Seriennummer:       keine"), std::string::npos);
}

// A refused IMD says why, in the report's line and as the JSON reason.
TEST(TraximgInfoJsonTest, RefusedImdGivesItsReason) {
  const Bytes good = ImdFor(DiskFor(Floppy720()), Floppy720());
  // Offset of the first track record: the header line, of which only the length matters, and one
  // more byte that ends the comment.
  const size_t h = std::string("IMD 1.18: 01/02/2025 03:04:05\r\n").size() + 1;
  const struct {
    size_t at;  // byte patched; SIZE_MAX: the file cut after 600 bytes
    uint8_t value;
    const char* reason;
    const char* after_name;
  } cases[] = {
      {SIZE_MAX, 0, "truncated", ": ein IMD, nach 600 Bytes abgeschnitten."},
      {h, 6, "imd_mode", ": ein IMD mit einer Spur in unbekanntem Modus (über 5)."},
      {h + 14, 9, "imd_record_kind", ": ein IMD mit einer unbekannten Art Sektordaten (über 8)."},
      {h + 4, 3, "imd_sector_size", ": ein IMD mit Sektoren von anderer Größe als 512 Bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Bytes file = good;
    if (c.at == SIZE_MAX) {
      // Handled apart because nothing is patched here: SIZE_MAX is no usable index, and the file
      // ends early instead.
      file.resize(600);
    } else {
      file[c.at] = c.value;
    }
    Traximg t;
    t.files.AddFile("bad.imd", file);
    // The refusal goes to both streams: the JSON object with a fixed reason word on standard
    // output, the sentence for the user on standard error.
    EXPECT_EQ(t.Run({"info", "--json", "bad.imd"}), 65535);
    EXPECT_EQ(JsonOf(t.console.output)["error"]["reason"], c.reason);
    EXPECT_EQ(t.console.errors,
              "\nUngültiger Diskettenabzug /fake/bad.imd" + std::string(c.after_name) + "\n\n");
  }
}

TEST(TraximgInfoTest, ManyImagesWithBrokenOnesAmongThem) {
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
    // Inserted directly behind the command word, ahead of the first image.
    if (json) words.insert(words.begin() + 1, "--json");
    // All five images are tried, and the later 65535 of the two broken ones does not replace the 2
    // of the missing one.
    EXPECT_EQ(t.Run(words), 2);  // "nicht gefunden", the first failure
    EXPECT_EQ(t.console.errors,
              "\nDatei /fake/missing.img nicht gefunden\n\n"
              "\nUngültiger Diskettenabzug /fake/junk.img: kein Bootsektor zu finden, die Datei "
              "ist kein Diskettenabzug.\n\n"
              "\nUngültiger Diskettenabzug /fake/bad.cmp\n\n");
    if (!json) {
      EXPECT_TRUE(t.console.output.starts_with("Diskettenabzug:     /fake/a.img\n"));
      EXPECT_NE(t.console.output.find("\n\nDiskettenabzug:     /fake/c.img\n"), std::string::npos);
      // The header of bad.cmp is readable and only its last side fails, yet nothing of its report
      // may be printed: an image is reported whole or not at all.
      EXPECT_EQ(t.console.output.find("bad.cmp"), std::string::npos);
      continue;
    }
    const std::vector<std::string> lines = Lines(t.console.output);
    // Broken images get a line too, so line and argument can be matched by position.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(JsonOf(lines[0])["path"], "a.img");
    EXPECT_EQ(
        JsonOf(lines[1]),
        (json::Value::Object(
            {{"path", "missing.img"},
             {"error", json::Value::Object({{"code", 2},
                                            {"status", 2},
                                            {"message", "Datei /fake/missing.img nicht gefunden"},
                                            {"reason", nullptr}})}})));
    // status is the low byte of code, which is what a shell gets to see: 65535 & 0xFF = 255.
    EXPECT_EQ(JsonOf(lines[2])["error"],
              (json::Value::Object({{"code", 65535},
                                    {"status", 255},
                                    {"message",
                                     "Ungültiger Diskettenabzug /fake/junk.img: kein Bootsektor zu "
                                     "finden, die Datei ist kein Diskettenabzug."},
                                    {"reason", "not_an_image"}})));
    EXPECT_EQ(JsonOf(lines[3])["error"]["code"], 65535);
    EXPECT_EQ(JsonOf(lines[3])["error"]["reason"], nullptr) << "a side that does not decode";
    // The image after the broken ones is still read in full: 40 cylinders x 2 heads x 9 sectors =
    // 720.
    EXPECT_EQ(JsonOf(lines[4])["geometry"]["total_sectors"], 720);
  }
  // The status is the first failure's, whatever comes after it.
  Traximg t;
  // The reverse order of failures, so that the exit value cannot come from picking the smaller or
  // the later code.
  t.files.AddFile("junk.img", Bytes(20000, 0));
  EXPECT_EQ(t.Run({"info", "--json", "junk.img", "missing.img"}), 65535);
}

TEST(TraximgInfoTest, NoMemoryIsReportedWithItsCode) {
  Traximg t;
  t.files.AddFile("a.img", DiskFor(Floppy720()));
  ScriptedHeap heap;
  heap.refuse = {1};
  // A platform of its own replaces just the heap; files and console stay those of the fixture, so
  // the output can be read there as usual.
  Platform platform{t.files, t.console, t.clock, heap, t.drives};
  // Stays 0 if the program returns without throwing, which the comparison with 65000 then reports.
  uint16_t exit_value = 0;
  try {
    TraximgEntry(platform, {"info", "--json", "a.img"});
  } catch (const ProgramEnd& end) {
    exit_value = end.exit_value;
  }
  EXPECT_EQ(exit_value, 65000);
  // Running out of memory still yields a complete error object. The status is again the low byte:
  // 65000 - 253 x 256 = 232.
  EXPECT_EQ(JsonOf(t.console.output)["error"],
            (json::Value::Object({{"code", 65000},
                                  {"status", 232},
                                  {"message", "Ungenügender Arbeitsspeicher"},
                                  {"reason", nullptr}})));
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
      {"no image", Bytes(20000, 0), 65535,
       "\nUngültiger Diskettenabzug /fake/disk.img: kein Bootsektor zu finden, die Datei ist kein "
       "Diskettenabzug.\n\n"},
  };
  for (const auto& c : cases) {
    // Both commands open the image in the same way and must fail alike, so each case is run with
    // either.
    for (const char* command : {"info", "convert"}) {
      SCOPED_TRACE(std::string(c.name) + " " + command);
      Traximg t;
      if (!c.file.empty()) t.files.AddFile("disk.img", c.file);
      EXPECT_EQ(t.Run({command, "disk.img"}), c.exit_value);
      EXPECT_EQ(t.console.errors, c.message);
      EXPECT_EQ(t.console.output, "");
      EXPECT_EQ(t.files.OpenHandles(), 0);
      // convert may ask for write access only once the image has proved valid; a file that is no
      // image is therefore never opened for writing.
      for (const auto& o : t.files.opened) EXPECT_EQ(o.code, kOpenRead);
    }
  }
}

}  // namespace
}  // namespace trax::testing
