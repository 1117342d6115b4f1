/*
 * Runs the convert command on in-memory files and inspects the IMD it writes. Parse reads the
 * result back with the project's own parser and lists each sector's record kind in disk order;
 * ContentOf reads an image through DiskImageDir and returns its bytes. The tests build a disk,
 * damage it with markers, a rescue map or a cut end, convert it, and compare the kinds or the
 * content. The last test checks that refused commands leave no output behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/traximg/traximg.h"
#include "image/disk_image.h"
#include "image/imd_format.h"
#include "image/rescue_map.h"
#include "image/unread_marker.h"
#include "support/image_fixture.h"
#include "support/imd_fixture.h"
#include "support/traximg_fixture.h"
#include "util/program_end.h"
#include "util/version.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// What an IMD holds, read back by the parser: the file and each sector's
// record kind in disk order.
struct ReadBack {
  ImdFile file;
  std::vector<uint8_t> kinds;
};

// `g` must describe the disk the IMD was made from, since the layout places the sectors by it.
// Faults are reported as test failures but do not stop the function.
ReadBack Parse(const Bytes& bytes, const Geometry& g) {
  ReadBack r;
  size_t at = 0;
  const ImdFault fault = ParseImd(
      [&](uint8_t* out, uint32_t count) {
        // At the end of the data the count shrinks, down to 0, which is how the parser learns that
        // nothing is left.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, bytes.size() - at));
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return n;
      },
      r.file);
  EXPECT_EQ(fault, ImdFault::kNone) << static_cast<int>(fault);
  ImdLayout layout;
  // The fixture's Geometry holds a total, while the image code wants cylinders: 1440 / 9 / 2 = 80.
  EXPECT_EQ(LayOutImd(r.file,
                      trax::Geometry::OfCylinders(
                          static_cast<uint8_t>(g.total_sectors / g.sectors_per_track / g.heads),
                          static_cast<uint8_t>(g.heads), static_cast<uint8_t>(g.sectors_per_track)),
                      layout),
            ImdFault::kNone);
  // The index in `kinds` is therefore the sector number on the disk, whatever order the sectors
  // have in the file.
  for (const ImdSector& s : layout.sectors) r.kinds.push_back(s.kind);
  return r;
}

// The disk content an image gives through the container.
Bytes ContentOf(Traximg& t, const std::string& name) {
  DiskImageDir image(t.files, t.heap, t.clock);
  // Has to be set before Init, which opens the image.
  image.AcceptDifferingFats = true;
  uint16_t size_kb = 1440;
  image.Init(name, kOpenRead, size_kb);
  EXPECT_EQ(image.Status, 0);
  Bytes out;
  std::vector<uint8_t> side(kTrackBufferBytes);
  for (int16_t n = 0; n < static_cast<int16_t>(image.TrackCount()); ++n) {
    image.ReadTrack(n, side.data());
    // The buffer is sized for the largest side; just the first TrackSize() bytes belong to this
    // one.
    out.insert(out.end(), side.begin(), side.begin() + image.TrackSize());
  }
  image.Done();
  return out;
}

std::string MapText(size_t sectors, const std::vector<uint32_t>& bad) {
  // One state per sector, finished unless listed in `bad`. BlocksOfSectors then makes the map's
  // blocks from them. Numbers in `bad` must be below `sectors`, as they index the vector.
  std::vector<char> states(sectors, kMapFinished);
  for (uint32_t s : bad) states[s] = kMapBadSector;
  Mapfile map;
  map.current_status = '+';
  map.blocks = BlocksOfSectors(states);
  return FormatMapfile(map, {"traximg", "rescue", "A:", "in.img"});
}

// Writes the marker that belongs to this very place, since a marker names its own position. With
// 18 sectors per track, sector 40 is on side 2, so cylinder 1, head 0, sector 40 % 18 + 1 = 5.
void PutMarker(Bytes& disk, const Geometry& g, uint32_t lba) {
  const uint32_t side = lba / g.sectors_per_track;
  UnreadSectorMarker(static_cast<uint8_t>(side / g.heads), static_cast<uint8_t>(side % g.heads),
                     static_cast<uint8_t>(lba % g.sectors_per_track + 1), disk.data() + lba * 512);
}

std::vector<uint32_t> Unavailable(const ReadBack& r) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < r.kinds.size(); ++i) {
    if (r.kinds[i] == kImdUnavailable) out.push_back(i);
  }
  return out;
}

TEST(TraximgConvertImdTest, RawImageBecomesAnImdThatReadsAsItsDisk) {
  const Geometry g = Floppy720();
  Bytes disk = DiskFor(g);
  // A sector filled with one value can be stored as a compressed record, so sector 100 must differ
  // in kind from the others.
  std::memset(disk.data() + 100 * 512, 0xE5, 512);  // one sector of one value
  Traximg t;
  t.files.AddFile("in.img", disk);
  EXPECT_EQ(t.Run({"convert", "--comment", "Diskette 7", "in.img", "OUT.IMD"}), 0)
      << t.console.errors;
  EXPECT_EQ(t.console.output,
            "/fake/in.img: als IMD geschrieben nach /fake/OUT.IMD, 160 Spurseiten zu je 9 "
            "Sektoren, 0 Sektoren nicht verfügbar.\n");
  const Bytes imd = t.files.Content("OUT.IMD");
  // The date comes from the fake clock. The comment given on the command line follows the
  // program's own line, and 0x1A ends the header.
  const std::string head = "IMD 1.18: 02/01/2025 03:04:05\r\ntraximg " + std::string(kTraxVersion) +
                           "\r\nDiskette 7\x1A";
  EXPECT_EQ(std::string(imd.begin(), imd.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  const ReadBack r = Parse(imd, g);
  ASSERT_EQ(r.file.tracks.size(), 160u);
  for (const ImdTrack& track : r.file.tracks) {
    EXPECT_EQ(track.mode, 5);  // 250 kbps MFM
    EXPECT_EQ(track.numbers, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
  for (uint32_t i = 0; i < r.kinds.size(); ++i) {
    EXPECT_EQ(r.kinds[i], i == 100 ? kImdCompressedRecord : kImdNormal) << i;
  }
  // The compressed sector must expand to its 512 bytes again.
  EXPECT_EQ(ContentOf(t, "OUT.IMD"), disk);

  // The same image, the same bytes; `--to imd` for any name.
  EXPECT_EQ(t.Run({"convert", "--to", "imd", "--comment", "Diskette 7", "in.img", "again"}), 0);
  // Equal although the header holds a time, because both runs see the same fake clock time.
  EXPECT_EQ(t.files.Content("again"), imd);
  // Back to raw: the disk again.
  EXPECT_EQ(t.Run({"convert", "OUT.IMD", "back.img"}), 0);
  EXPECT_EQ(t.files.Content("back.img"), disk);
  EXPECT_EQ(t.files.OpenHandles(), 0);
}

// What a rescue leaves: the map's unread sectors, sectors holding the
// marker of their own place and sectors past the file's end are written as
// unavailable, also where the boot sector or a FAT sector is among them.
TEST(TraximgConvertImdTest, UnreadSectorsOfARescueBecomeUnavailable) {
  const Geometry g = Floppy1440();
  const Bytes good = DiskFor(g);
  // `map` and `bad` say what the map claims, `markers` what the image itself holds. They differ
  // for sector 77, which has ordinary data but is listed in the map: the map alone makes it
  // unavailable. With sector 0 lost, the geometry has to come from the map's 2880 sectors or from
  // --size.
  struct Case {
    const char* name;
    bool map;                       // beside the image, as a rescue leaves it
    std::vector<uint32_t> bad;      // in the map
    std::vector<uint32_t> markers;  // holding their marker
    size_t cut;                     // bytes the image lacks at its end
    std::vector<std::string> options;
    std::vector<uint32_t> unavailable;
  };
  const Case cases[] = {
      {"bad sectors by the map", true, {5, 700, 2879}, {5, 700, 2879}, 0, {}, {5, 700, 2879}},
      {"a FAT sector", true, {3}, {3}, 0, {}, {3}},
      {"the boot sector, geometry from the map", true, {0, 40}, {0, 40}, 0, {}, {0, 40}},
      {"the boot sector, geometry from --size", false, {}, {0}, 0, {"--size", "1440"}, {0}},
      {"a sector the map leaves untried", true, {77}, {}, 0, {}, {77}},
      {"markers without a map", false, {}, {9, 10}, 0, {}, {9, 10}},
      {"a short image", false, {}, {}, 512 * 18 + 100, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes disk = good;
    for (uint32_t s : c.markers) PutMarker(disk, g, s);
    // Cut after the markers are placed, since PutMarker writes at offsets of the full disk.
    disk.resize(disk.size() - c.cut);
    Traximg t;
    t.files.AddFile("in.img", disk);
    if (c.map) {
      const std::string map = MapText(2880, c.bad);
      // The name of the image plus ".map" is enough for convert to find it; no option names it.
      t.files.AddFile("in.img.map", Bytes(map.begin(), map.end()));
    }
    std::vector<std::string> words = {"convert"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.insert(words.end(), {"in.img", "out.imd"});
    EXPECT_EQ(t.Run(words), 0) << t.console.errors;
    std::vector<uint32_t> expected = c.unavailable;
    if (c.cut > 0) {
      // The cut takes 18 whole sectors and 100 bytes of one more. That incomplete sector counts as
      // unavailable too, giving 19, from 2861 to 2879.
      for (uint32_t s = 2880 - 19; s < 2880; ++s) expected.push_back(s);
    }
    EXPECT_EQ(Unavailable(Parse(t.files.Content("out.imd"), g)), expected);
  }
}

TEST(TraximgConvertImdTest, ImdToImdKeepsEveryRecordKind) {
  const Geometry g = Floppy720();
  Bytes disk = DiskFor(g);
  // The even kinds given to these sectors below are compressed records, which store one byte for
  // the whole sector, so the content must be uniform.
  for (uint32_t lba : {40u, 41u, 42u, 43u}) std::memset(disk.data() + lba * 512, 0x33, 512);
  ImdRecipe recipe;
  recipe.kinds = {{30, 0}, {31, 3}, {32, 5}, {33, 7},           {40, 2},
                  {41, 4}, {42, 6}, {43, 8}, {50, kImdNoRecord}};
  // Sectors lie backwards on each track. The kinds are given by disk position and must still match
  // after the conversion.
  recipe.order = {8, 7, 6, 5, 4, 3, 2, 1, 0};
  recipe.comment = "old comment";
  Traximg t;
  t.files.AddFile("in.imd", ImdFor(disk, g, recipe));
  EXPECT_EQ(t.Run({"convert", "in.imd", "out.imd"}), 0) << t.console.errors;
  const ReadBack r = Parse(t.files.Content("out.imd"), g);
  // The comment of the source is not carried over; without --comment the program's line stands
  // alone.
  EXPECT_EQ(r.file.comment, "traximg " + std::string(kTraxVersion));
  for (uint32_t i = 0; i < r.kinds.size(); ++i) {
    uint8_t expected = kImdNormal;
    if (auto k = recipe.kinds.find(i); k != recipe.kinds.end()) {
      // A sector without a record in the source gets one in the output, marked unavailable.
      expected = k->second == kImdNoRecord ? kImdUnavailable : k->second;
    }
    EXPECT_EQ(r.kinds[i], expected) << i;
  }
}

TEST(TraximgConvertImdTest, RefusalsMakeNothing) {
  const struct {
    const char* name;
    Geometry geometry;
    std::string map;  // beside the image
    std::vector<std::string> words;
    int status;
    // Compared as a prefix, so text printed after it does not matter.
    std::string error_start;
  } cases[] = {
      {"2.88 MB",
       [] {
         Geometry g;
         g.sectors_per_track = 36;
         g.total_sectors = 5760;
         g.sectors_per_cluster = 2;
         g.root_entries = 240;
         return g;
       }(),
       "",
       {"convert", "in.img", "out.imd"},
       65500,
       "traximg: convert: IMD beschreibt keine Diskette mit 36 Sektoren pro Spur (2,88 MB, 1 "
       "Mbit/s); nichts geschrieben\n"},
      {"a map of another size",
       Floppy720(),
       MapText(2880, {}),
       {"convert", "in.img", "out.imd"},
       65500,
       "traximg: convert: die Karte in.img.map beschreibt 2880 Sektoren, die Diskette hat 1440\n"},
      {"a map that is none",
       Floppy720(),
       "kein Inhalt",
       {"convert", "in.img", "out.imd"},
       65500,
       "traximg: convert: in.img.map ist keine Karte einer Rettung\n"},
      {"--size unlike the boot sector",
       Floppy720(),
       "",
       {"convert", "--size", "1440", "in.img", "out.imd"},
       65500,
       "traximg: convert: --size 1440 passt nicht zur Geometrie des Bootsektors von in.img\n"},
      {"--map for a raw output",
       Floppy720(),
       "",
       {"convert", "--map", "m", "in.img", "out.img"},
       65500,
       "traximg: convert: --map, --size und --comment gelten nur für IMD\n"},
      {"--map naming the image",
       Floppy720(),
       "",
       {"convert", "--map", "in.img", "in.img", "out.imd"},
       65500,
       "traximg: convert: --map nennt den Abzug selbst\n"},
      {"--to of no format",
       Floppy720(),
       "",
       {"convert", "--to", "dsk", "in.img", "out.img"},
       65500,
       "traximg: convert: --to dsk ist kein Format (imd oder raw)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Traximg t;
    t.files.AddFile("in.img", DiskFor(c.geometry));
    // An empty `map` means that no map file lies beside the image.
    if (!c.map.empty()) t.files.AddFile("in.img.map", Bytes(c.map.begin(), c.map.end()));
    EXPECT_EQ(t.Run(c.words), c.status);
    EXPECT_EQ(t.console.errors.substr(0, c.error_start.size()), c.error_start);
    // Both names are checked because the rows differ in which output they ask for.
    EXPECT_FALSE(t.files.Exists("out.imd"));
    EXPECT_FALSE(t.files.Exists("out.img"));
  }
  // An existing OUT is never touched.
  Traximg t;
  t.files.AddFile("in.img", DiskFor(Floppy720()));
  t.files.AddFile("out.imd", {7});
  // Ends with another value than the refusals above, and the one byte in the file shows it was
  // neither replaced nor emptied.
  EXPECT_EQ(t.Run({"convert", "in.img", "out.imd"}), 65529);
  EXPECT_EQ(t.files.Content("out.imd"), (Bytes{7}));
}

}  // namespace
}  // namespace trax::testing
