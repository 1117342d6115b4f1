#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/traximg/rescue_map.h"
#include "app/traximg/traximg.h"
#include "image/unread_marker.h"
#include "support/compressed_fixture.h"
#include "support/copy_fixture.h"
#include "support/image_fixture.h"
#include "util/program_end.h"
#include "util/version.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kSector = 512;
constexpr size_t kSectors = 9;  // a 720 KB disk: 9 sectors, 2 heads, 80 cylinders
constexpr size_t kTotal = 1440;
constexpr uint16_t kExitUnreadable = 100;
constexpr uint16_t kExitExists = 65529;
constexpr uint16_t kExitInvalid = 65535;
constexpr uint16_t kExitWrongCommandLine = 65500;

// The disk in drive A; a read past the `interrupt_at`th transfer ends the
// program as Ctrl-C does, before the transfer reaches the disk.
class InterruptibleDisk : public FakeDiskDevice {
 public:
  using FakeDiskDevice::FakeDiskDevice;
  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override {
    if (interrupt_at != 0 && transfers.size() + 1 == interrupt_at) throw ProgramEnd{255};
    return FakeDiskDevice::ReadSectors(buffer, head, cylinder, first, count, track_sectors);
  }
  size_t interrupt_at = 0;
};

class OneDrive : public DriveSet {
 public:
  DriveDevice& Device(uint8_t drive) override {
    if (drive == 0) return disk;
    return none;
  }
  InterruptibleDisk disk{static_cast<uint8_t>(kSectors), 80};
  FakeDiskDevice none;
};

struct Traximg {
  Traximg() {
    disk = DiskFor(Floppy720());
    drives.disk.bytes = disk;
  }
  int Run(const std::vector<std::string>& arguments) {
    console.output.clear();
    console.errors.clear();
    try {
      TraximgEntry(platform, arguments);
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    return -1;
  }
  size_t Reads() const { return drives.disk.transfers.size(); }
  // Reads that included disk sector `s`.
  size_t ReadsOf(size_t s) const {
    size_t n = 0;
    for (const FakeDiskDevice::Transfer& t : drives.disk.transfers) {
      const size_t start = (size_t{t.cylinder} * 2 + t.head) * kSectors + t.first - 1;
      n += s >= start && s < start + t.count;
    }
    return n;
  }

  Bytes disk;
  FakeFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  OneDrive drives;
  Platform platform{files, console, clock, heap, drives};
};

Bytes Marker(size_t sector) {
  const size_t side = sector / kSectors;
  Bytes out(kSector);
  UnreadSectorMarker(static_cast<uint8_t>(side / 2), static_cast<uint8_t>(side % 2),
                     static_cast<uint8_t>(sector % kSectors + 1), out.data());
  return out;
}

// The disk as the image must hold it: every sector in `unread` its marker.
Bytes Expected(const Bytes& disk, const std::vector<size_t>& unread) {
  Bytes image = disk;
  for (size_t s : unread) {
    const Bytes marker = Marker(s);
    std::copy(marker.begin(), marker.end(), image.begin() + static_cast<long>(s * kSector));
  }
  return image;
}

// The map lines after the status line for these bad sectors (sorted).
std::string Blocks(const std::vector<size_t>& bad) {
  RescueMap map;
  map.sectors.assign(kTotal, kSectorRead);
  for (size_t s : bad) map.sectors[s] = kSectorBad;
  const std::string text = FormatMapfile(map, "");
  return text.substr(text.find("#      pos"));
}

std::string MapOf(const Traximg& t) {
  const Bytes& bytes = t.files.Content("disk.img.map");
  return std::string(bytes.begin(), bytes.end());
}

// Image and map agree: every sector the map marks read holds the disk's
// bytes, every other one its marker.
void ExpectAgreement(const Traximg& t) {
  RescueMap map;
  ASSERT_TRUE(ParseMapfile(MapOf(t), map));
  ASSERT_EQ(map.sectors.size(), kTotal);
  const Bytes& image = t.files.Content("disk.img");
  ASSERT_EQ(image.size(), t.disk.size());
  for (size_t s = 0; s < kTotal; ++s) {
    const Bytes want = map.sectors[s] == kSectorRead
                           ? Bytes(t.disk.begin() + static_cast<long>(s * kSector),
                                   t.disk.begin() + static_cast<long>((s + 1) * kSector))
                           : Marker(s);
    ASSERT_TRUE(
        std::equal(want.begin(), want.end(), image.begin() + static_cast<long>(s * kSector)))
        << "sector " << s << " state " << map.sectors[s];
  }
}

// A map of an image still short claims nothing.
void ExpectAgreementOfShortImage(const Traximg& t) {
  RescueMap map;
  ASSERT_TRUE(ParseMapfile(MapOf(t), map));
  EXPECT_EQ(std::count(map.sectors.begin(), map.sectors.end(), kSectorRead), 0);
}

TEST(RescueTest, AHealthyDiskIsCopiedWholeInOneReadPerTrackSide) {
  Traximg t;
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
  EXPECT_NE(MapOf(t).find("\n0x000B4000     +"), std::string::npos) << MapOf(t);
  EXPECT_TRUE(MapOf(t).ends_with(Blocks({})));
  // The boot sector, the rest of track side 0, then each other track side.
  EXPECT_EQ(t.Reads(), 1u + 160u);
  EXPECT_EQ(t.drives.disk.transfers[1].first, 2);
  EXPECT_EQ(t.drives.disk.transfers[1].count, 8);
  EXPECT_EQ(t.drives.disk.resets, 0);
  EXPECT_NE(t.console.output.find("1440 Sektoren: 1440 gelesen (0 einzeln), 0 unlesbar"),
            std::string::npos)
      << t.console.output;
  EXPECT_EQ(t.console.errors, "");
}

TEST(RescueTest, BadSectorsEndUpMarkedInImageAndMap) {
  struct Case {
    const char* name;
    std::map<size_t, int> bad;  // sector -> failing reads (-1: for good)
    std::vector<std::string> options;
    std::vector<size_t> unread;
    int exit_value;
    size_t watched;  // a sector whose reads are counted
    size_t reads_of_watched;
  } cases[] = {
      {"a sector bad for good", {{100, -1}}, {}, {100}, kExitUnreadable, 100, 1 + 7},
      {"fewer retries", {{100, -1}}, {"--retries", "3"}, {100}, kExitUnreadable, 100, 1 + 3},
      // Once in the first pass, once in the sector pass, then it reads.
      {"a sector that reads on the third attempt", {{100, 2}}, {}, {}, 0, 100, 3},
      {"a whole track side bad",
       {{45, -1}, {46, -1}, {47, -1}, {48, -1}, {49, -1}, {50, -1}, {51, -1}, {52, -1}, {53, -1}},
       {},
       {45, 46, 47, 48, 49, 50, 51, 52, 53},
       kExitUnreadable,
       49,
       1 + 7},
      {"a bad boot sector with --size",
       {{0, -1}},
       {"--size", "720"},
       {0},
       kExitUnreadable,
       0,
       1 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Traximg t;
    t.drives.disk.bad_sectors = c.bad;
    std::vector<std::string> arguments = {"rescue", "A:", "disk.img"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(t.Run(arguments), c.exit_value) << t.console.errors;
    EXPECT_EQ(t.files.Content("disk.img"), Expected(t.disk, c.unread));
    EXPECT_TRUE(MapOf(t).ends_with(Blocks(c.unread))) << MapOf(t);
    EXPECT_EQ(t.ReadsOf(c.watched), c.reads_of_watched);
    ExpectAgreement(t);
    const std::string unreadable = std::to_string(c.unread.size()) + " unlesbar";
    EXPECT_NE(t.console.output.find(unreadable), std::string::npos) << t.console.output;
  }
}

TEST(RescueTest, PrintedMapShowsEachSectorAtItsCylinderHeadAndNumber) {
  Traximg t;
  // Cylinder 5 head 1 sector 2 (track side 11) for good; cylinder 2 head 0
  // sector 9 (track side 4) reads in the sector pass, and with it the rest
  // of its track side.
  t.drives.disk.bad_sectors = {{11 * kSectors + 1, -1}, {4 * kSectors + 8, 1}};
  EXPECT_EQ(t.Run({"rescue", "a", "disk.img"}), kExitUnreadable);
  const std::string& out = t.console.output;
  const std::string row_k1_s02 = "K1 S02 +++++X" + std::string(74, '+') + "\n";
  const std::string row_k0_s09 = "K0 S09 ++*" + std::string(77, '+') + "\n";
  EXPECT_NE(out.find(row_k1_s02), std::string::npos) << out;
  EXPECT_NE(out.find(row_k0_s09), std::string::npos) << out;
  EXPECT_NE(out.find("Legende:  + gelesen  * einzeln gelesen  X unlesbar  ? nicht "
                     "versucht\n"),
            std::string::npos);
  EXPECT_NE(out.find("1440 Sektoren: 1439 gelesen (17 einzeln), 1 unlesbar, 0 nicht "
                     "versucht; 736768 von 737280 Bytes im Abzug.\n"),
            std::string::npos)
      << out;
}

TEST(RescueTest, ResumeReadsOnlyWhatTheMapLacks) {
  Traximg t;
  t.drives.disk.bad_sectors = {{100, -1}, {101, -1}, {700, -1}};
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
  // A cleaned head: the sectors read now.
  t.drives.disk.bad_sectors.clear();
  t.drives.disk.transfers.clear();
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
  EXPECT_TRUE(MapOf(t).ends_with(Blocks({})));
  // No boot sector read (sector 0 is in the image): one read of the run
  // 100..101, one of sector 700.
  ASSERT_EQ(t.Reads(), 2u);
  EXPECT_EQ(t.ReadsOf(100), 1u);
  EXPECT_EQ(t.ReadsOf(700), 1u);
  EXPECT_EQ(t.drives.disk.transfers[0].count, 2);
}

TEST(RescueTest, InterruptedBetweenTrackSidesLeavesAgreeingFilesAndResumes) {
  for (size_t interrupt_at : {2u, 40u, 161u, 163u}) {
    SCOPED_TRACE(interrupt_at);
    Traximg t;
    t.drives.disk.bad_sectors = {{300, 1}, {301, -1}};
    t.drives.disk.interrupt_at = interrupt_at;
    EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 255);
    ExpectAgreement(t);
    t.drives.disk.interrupt_at = 0;
    EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable) << t.console.errors;
    EXPECT_EQ(t.files.Content("disk.img"), Expected(t.disk, {301}));
    EXPECT_TRUE(MapOf(t).ends_with(Blocks({301})));
  }
}

// A failure while the new image is filled (a full disk, say) leaves the
// image with its map, which the same command resumes.
TEST(RescueTest, AFailedFillIsResumed) {
  Traximg t;
  t.files.fail_write = {3, 29};  // write fault, in the first fill of markers
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 29);
  ASSERT_TRUE(t.files.Exists("disk.img.map"));
  ExpectAgreementOfShortImage(t);
  t.files.fail_write = {};
  t.drives.disk.transfers.clear();
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
}

TEST(RescueTest, ResumeCompletesAShortImage) {
  Traximg t;
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0);
  // A run stopped early: the image cut after 10 track sides, its map
  // claiming only those.
  Bytes image = t.disk;
  image.resize(10 * kSectors * kSector + 100);
  t.files.AddFile("disk.img", image);
  RescueMap map;
  map.sectors.assign(kTotal, kSectorUntried);
  std::fill_n(map.sectors.begin(), 20 * kSectors, kSectorRead);  // more than the image holds
  const std::string text = FormatMapfile(map, "traximg rescue A: disk.img");
  t.files.AddFile("disk.img.map", Bytes(text.begin(), text.end()));
  t.drives.disk.transfers.clear();
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
  // Track sides 10 to 159, claimed or not, since the image lacked them.
  EXPECT_EQ(t.Reads(), 150u);
}

// Every track side puts a new map in place in one step; the ones made
// durable (at the end, and every few seconds) come after the image and the
// new map were forced onto storage.
TEST(RescueTest, TheImageIsSyncedBeforeEachDurableMapTakesThePlaceOfTheOld) {
  Traximg t;
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0);
  const std::vector<std::string>& log = t.files.storage_log;
  const std::string rename = "rename /fake/disk.img.map.new /fake/disk.img.map";
  size_t durable = 0;
  size_t quick = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == rename + " (not synced)") {
      ++quick;
      continue;
    }
    ASSERT_EQ(log[i], "sync /fake/disk.img") << i;
    ASSERT_LT(i + 2, log.size());
    EXPECT_EQ(log[i + 1], "sync /fake/disk.img.map.new");
    EXPECT_EQ(log[i + 2], rename);
    ++durable;
    i += 2;
  }
  // The clock stands still here: the end only.
  EXPECT_EQ(durable, 1u);
  EXPECT_EQ(quick, 162u);
  EXPECT_EQ(t.files.renames, durable + quick);
  EXPECT_EQ(log.back(), rename);
  EXPECT_FALSE(t.files.Exists("disk.img.map.new"));
  EXPECT_EQ(t.files.OpenHandles(), 0);
}

// A clock that moves on makes the running saves durable every few seconds.
TEST(RescueTest, SavesBecomeDurableEveryFewSeconds) {
  Traximg t;
  t.clock.advance_seconds = 1;  // one second a reading
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0);
  const std::vector<std::string>& log = t.files.storage_log;
  const size_t image_syncs =
      static_cast<size_t>(std::count(log.begin(), log.end(), "sync /fake/disk.img"));
  EXPECT_GT(image_syncs, 1u);
  EXPECT_LT(image_syncs, 100u);
}

TEST(RescueTest, RefusesWhatItMustNotTouch) {
  const Bytes other = {1, 2, 3};
  const std::string map_text = "# Mapfile\n0x0 ?\n0x0 0x20 ?\n";  // a disk of 32 bytes
  struct Case {
    const char* name;
    bool image;
    const char* map;
    int exit_value;
    const char* report;
  } cases[] = {
      {"an image without its map", true, nullptr, kExitExists,
       "Die Datei /fake/disk.img existiert bereits.\n"},
      {"a map without its image", false, "", kExitExists,
       "Die Datei /fake/disk.img.map existiert bereits.\n"},
      {"a map that is no map", true, "hello\n", kExitInvalid,
       "\nUngültiger Diskettenabzug /fake/disk.img.map\n\n"},
      {"a map of another size", true, map_text.c_str(), kExitInvalid,
       "\nUngültiger Diskettenabzug /fake/disk.img.map\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Traximg t;
    if (c.image) t.files.AddFile("disk.img", other);
    if (c.map != nullptr) t.files.AddFile("disk.img.map", Bytes(c.map, c.map + strlen(c.map)));
    EXPECT_EQ(t.Run({"rescue", "A:", "disk.img", "--size", "720"}), c.exit_value);
    EXPECT_EQ(t.console.errors, c.report);
    EXPECT_EQ(t.console.output, "");
    if (c.image) {
      EXPECT_EQ(t.files.Content("disk.img"), other);
    }
    if (c.map != nullptr) {
      EXPECT_EQ(t.files.Content("disk.img.map"), Bytes(c.map, c.map + strlen(c.map)));
    }
    EXPECT_EQ(t.files.writes, 0u);
    EXPECT_EQ(t.Reads(), 0u) << "the disk is not touched either";
  }
}

TEST(RescueTest, AnUnreadableBootSectorLeavesNoFileAndPointsToSize) {
  Traximg t;
  t.drives.disk.bad_sectors = {{0, -1}};
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
  EXPECT_FALSE(t.files.Exists("disk.img"));
  EXPECT_FALSE(t.files.Exists("disk.img.map"));
  EXPECT_NE(t.console.errors.find("--size"), std::string::npos) << t.console.errors;
  EXPECT_EQ(t.ReadsOf(0), 7u);
}

TEST(RescueTest, WrongCommandLinesAreOneLineAndTheUsageOnStandardError) {
  const std::vector<std::vector<std::string>> lines = {
      {"rescue"},
      {"rescue", "A:"},
      {"rescue", "A:", "x.img", "y.img"},
      {"rescue", "1:", "x.img"},
      {"rescue", "A:", "x.img", "--retries", "0"},
      {"rescue", "A:", "x.img", "--retries"},
      {"rescue", "A:", "x.img", "--size", "1234"},
      {"rescue", "A:", "x.img", "--force"},
      {"rescue", "A:", "x.img", "--map", "x.img"},
      {"verify", "x.img"},
      {"verify", "x.img", "AB"},
  };
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line.back());
    Traximg t;
    EXPECT_EQ(t.Run(line), kExitWrongCommandLine);
    EXPECT_TRUE(t.console.errors.starts_with("traximg: ")) << t.console.errors;
    // One line saying what is wrong, then the usage text.
    EXPECT_EQ(t.console.errors.find('\n'), t.console.errors.find("\nGebrauch:"))
        << t.console.errors;
    EXPECT_EQ(t.console.output, "");
    EXPECT_FALSE(t.files.Exists("x.img"));
    EXPECT_EQ(t.Reads(), 0u);
  }
}

TEST(RescueTest, ProgressIsOneLineInPlaceOnATerminal) {
  Traximg plain;
  ASSERT_EQ(plain.Run({"rescue", "A:", "disk.img"}), 0);
  EXPECT_EQ(plain.console.output.find('\r'), std::string::npos);
  EXPECT_NE(plain.console.output.find(
                "Spurseite   1 von 160: 9 Sektoren gelesen, 0 fehlerhaft, 0 wiederholt, 0:00\n"),
            std::string::npos)
      << plain.console.output;
  Traximg terminal;
  terminal.console.terminal = true;
  ASSERT_EQ(terminal.Run({"rescue", "A:", "disk.img"}), 0);
  const std::string& out = terminal.console.output;
  EXPECT_NE(out.find("\rSpurseite   2 von 160: 18 Sektoren gelesen"), std::string::npos);
  EXPECT_EQ(out.find("Spurseite   2 von 160: 18 Sektoren gelesen, 0 fehlerhaft, 0 wiederholt, "
                     "0:00\n"),
            std::string::npos)
      << "rewritten in place, not one line each";
}

TEST(RescueMapTest, ParsesWhatItWritesAndWhatOtherToolsWrite) {
  RescueMap map;
  map.sectors = {'+', '+', '-', '?', '?', '+'};
  map.current_pos = 0x400;
  map.current_status = '/';
  map.current_pass = 2;
  const std::string text = FormatMapfile(map, "traximg rescue A: x.img");
  EXPECT_EQ(text, "# Mapfile. Created by traximg " + std::string(kTraxVersion) +
                      "\n# Command line: traximg rescue A: x.img\n"
                      "# current_pos  current_status  current_pass\n"
                      "0x00000400     /               2\n"
                      "#      pos        size  status\n"
                      "0x00000000  0x00000400  +\n"
                      "0x00000400  0x00000200  -\n"
                      "0x00000600  0x00000400  ?\n"
                      "0x00000A00  0x00000200  +\n");
  RescueMap back;
  ASSERT_TRUE(ParseMapfile(text, back));
  EXPECT_EQ(back.sectors, map.sectors);
  EXPECT_EQ(back.current_pos, 0x400u);
  EXPECT_EQ(back.current_status, '/');
  EXPECT_EQ(back.current_pass, 2);

  // An older two-field status line, decimal numbers, blocks that split
  // sectors and the states of other passes.
  ASSERT_TRUE(
      ParseMapfile("0 +\n0 1024 +\n1024 100 *\n1124 412 +\n1536 512 /\n2048 0x200 -\n", back));
  EXPECT_EQ(back.sectors, (std::vector<char>{'+', '+', '?', '?', '-'}));
}

TEST(RescueMapTest, RefusesTextThatIsNoMap) {
  const char* texts[] = {
      "",                                     // no status line
      "0x0 +\n0x200 0x200 +\n",               // not from 0
      "0x0 +\n0x0 0x200 +\n0x400 0x200 +\n",  // a gap
      "0x0 +\n0x0 0x200 +\n0x100 0x200 +\n",  // an overlap
      "0x0 +\n0x0 0x200 x\n",                 // an unknown state
      "0x0 X\n0x0 0x200 +\n",                 // an unknown current state
      "0x0 +\n0x0 0x0 +\n",                   // an empty block
      "0x0 +\n0x0 0x100 +\n",                 // ends inside a sector
      "0x0 + 1\n0x0 0x200 + extra\n",         // a word too many
      "0x0 +\n0x0 -0x200 +\n",                // a negative size
  };
  for (const char* text : texts) {
    RescueMap map;
    EXPECT_FALSE(ParseMapfile(text, map)) << text;
  }
}

// --- verify ---

struct VerifyCase {
  const char* name;
  Bytes file;
};

TEST(VerifyTest, TellsEqualFromDifferentFromUnreadable) {
  Traximg base;
  const Bytes& disk = base.disk;
  Bytes headered(100 + disk.size(), 0);
  std::copy(disk.begin(), disk.end(), headered.begin() + 100);
  const Bytes compressed = CompressDisk(disk, kSectors, 24).Bytes();
  const VerifyCase images[] = {{"raw", disk}, {"headered", headered}, {"compressed", compressed}};
  for (const VerifyCase& image : images) {
    SCOPED_TRACE(image.name);
    {
      Traximg t;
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
      Traximg t;
      t.files.AddFile("disk.img", image.file);
      t.drives.disk.bytes[11 * kSectors * kSector + kSector + 7] ^= 1;  // C5 H1 S2
      EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), 1);
      EXPECT_NE(t.console.output.find("K1 S02 =====#" + std::string(74, '=') + "\n"),
                std::string::npos)
          << t.console.output;
      EXPECT_NE(t.console.output.find("1439 gleich, 1 verschieden, 0 unlesbar"), std::string::npos);
      EXPECT_EQ(t.files.Content("disk.img"), image.file);
    }
    {
      Traximg t;
      t.files.AddFile("disk.img", image.file);
      t.drives.disk.bytes[11 * kSectors * kSector + 7] ^= 1;  // C5 H1 S1, differs
      t.drives.disk.bad_sectors = {{11 * kSectors + 1, -1}};  // C5 H1 S2, unreadable
      EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), kExitUnreadable);
      EXPECT_NE(t.console.output.find("K1 S02 =====X"), std::string::npos) << t.console.output;
      EXPECT_NE(t.console.output.find("K1 S01 =====#"), std::string::npos);
      // The track side 7 times, each of its sectors 7 times, sector 2 to no avail.
      EXPECT_EQ(t.ReadsOf(11 * kSectors + 1), 7u + 7u);
      EXPECT_EQ(t.ReadsOf(11 * kSectors + 2), 7u + 1u);
    }
  }
}

TEST(VerifyTest, AFileThatIsNoImageIsReportedOnStandardError) {
  Traximg t;
  t.files.AddFile("disk.img", Bytes(737280, 0));
  EXPECT_EQ(t.Run({"verify", "disk.img", "A:"}), kExitInvalid);
  EXPECT_EQ(t.console.errors, "\nUngültiger Diskettenabzug /fake/disk.img\n\n");
  EXPECT_EQ(t.Reads(), 0u);
}

}  // namespace
}  // namespace trax::testing
