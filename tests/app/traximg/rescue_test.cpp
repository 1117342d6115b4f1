#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "geometry/disk_formats.h"
#include "support/compressed_fixture.h"
#include "support/rescue_fixture.h"

namespace trax::testing {
namespace {

TEST(RescueTest, AHealthyDiskIsCopiedWholeInOneReadPerTrackSide) {
  TraximgOnDrive t;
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

// Every size of the table, the one-headed ones too: the image is the disk
// byte for byte, each track side read once at its own place, whatever the
// boot sector says.
TEST(RescueTest, EverySizeOfTheTableGivesTheDiskByteForByte) {
  for (const DiskFormat& f : SizedFormats()) {
    SCOPED_TRACE(f.size_kb);
    const trax::Geometry& g = f.geometry;
    TraximgOnDrive t;
    t.drives.disk = InterruptibleDisk(g.sectors_per_track, static_cast<uint8_t>(g.Cylinders()),
                                      static_cast<uint8_t>(g.heads));
    ASSERT_EQ(t.drives.disk.bytes.size(), size_t{f.size_kb} * 1024);
    for (size_t i = 0; i < t.drives.disk.bytes.size(); ++i) {
      t.drives.disk.bytes[i] = PatternByte(static_cast<uint32_t>(i));
    }
    EXPECT_EQ(t.Run({"rescue", "--size", std::to_string(f.size_kb), "A:", "disk.img"}), 0)
        << t.console.errors;
    EXPECT_TRUE(t.files.Content("disk.img") == t.drives.disk.bytes);
    ASSERT_EQ(t.Reads(), g.track_sides);
    for (uint16_t side = 0; side < g.track_sides; ++side) {
      const FakeDiskDevice::Transfer& read = t.drives.disk.transfers[side];
      EXPECT_EQ(read.cylinder, g.PlaceOf(side).cylinder);
      EXPECT_EQ(read.head, g.PlaceOf(side).head);
      EXPECT_EQ(read.count, g.sectors_per_track);
    }
    const std::optional<Mapfile> map = ParseMapfile(MapOf(t));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->blocks, (std::vector<MapBlock>{{0, uint64_t{g.Bytes()}, kMapFinished}}));
    char header[96];
    std::snprintf(header, sizeof header, "\n%u Spuren, %u Sektoren pro Spur, %u Seiten;",
                  unsigned{g.Cylinders()}, unsigned{g.sectors_per_track}, unsigned{g.heads});
    EXPECT_NE(t.console.output.find(header), std::string::npos) << t.console.output;
  }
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
    TraximgOnDrive t;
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
  TraximgOnDrive t;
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
  TraximgOnDrive t;
  t.drives.disk.bad_sectors = {{100, -1}, {101, -1}, {700, -1}};
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
  // A cleaned head: the sectors read now.
  t.drives.disk.bad_sectors.clear();
  t.drives.disk.transfers.clear();
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
  EXPECT_TRUE(MapOf(t).ends_with(Blocks({})));
  // Sector 0 once, to see it is the same disk (the geometry comes from the
  // image); then each bad sector alone, as it was found bad.
  ASSERT_EQ(t.Reads(), 4u);
  EXPECT_EQ(t.drives.disk.transfers[0].first, 1);
  EXPECT_EQ(t.ReadsOf(0), 1u);
  EXPECT_EQ(t.ReadsOf(100), 1u);
  EXPECT_EQ(t.ReadsOf(101), 1u);
  EXPECT_EQ(t.ReadsOf(700), 1u);
}

TEST(RescueTest, InterruptedBetweenTrackSidesLeavesAgreeingFilesAndResumes) {
  for (size_t interrupt_at : {2u, 40u, 161u, 163u}) {
    SCOPED_TRACE(interrupt_at);
    TraximgOnDrive t;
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
  TraximgOnDrive t;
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
  TraximgOnDrive t;
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0);
  // A run stopped early: the image cut after 10 track sides, its map
  // claiming only those.
  Bytes image = t.disk;
  image.resize(10 * kSectors * kSector + 100);
  t.files.AddFile("disk.img", image);
  std::vector<char> sectors(kTotal, kMapNonTried);
  std::fill_n(sectors.begin(), 20 * kSectors, kMapFinished);  // more than the image holds
  const std::string text =
      FormatMapfile({0, '?', 1, BlocksOfSectors(sectors)}, {"traximg", "rescue", "A:", "disk.img"});
  t.files.AddFile("disk.img.map", Bytes(text.begin(), text.end()));
  t.drives.disk.transfers.clear();
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
  // Sector 0 to see it is the same disk, then track sides 10 to 159,
  // claimed or not, since the image lacked them.
  EXPECT_EQ(t.Reads(), 1u + 150u);
}

// Each checkpoint in its order: the image forced onto storage, then a new
// map of its own forced, then put in place; the folder forced when the pair
// first exists (the image's name too) and at the end. With the clock
// standing still, the named checkpoints only: the empty pair and its boot
// sector (the start of a new rescue), before the sector pass when there is
// one, the end.
TEST(RescueTest, EachCheckpointStoresTheImageBeforeTheMapThatClaimsIt) {
  const std::string fresh = "/fake/disk.img.map.new.1.0";
  const std::vector<std::string> stored = {"sync /fake/disk.img", "sync " + fresh};
  const std::string put = "rename " + fresh + " /fake/disk.img.map";
  for (const bool bad : {false, true}) {
    SCOPED_TRACE(bad ? "a bad sector" : "a good disk");
    TraximgOnDrive t;
    if (bad) t.drives.disk.bad_sectors = {{500, -1}};
    ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), bad ? kExitUnreadable : 0);
    // The new image is empty at first: only its name to store (with the
    // map's, in one folder); then the boot sector read for the geometry,
    // claimed.
    std::vector<std::string> want = {stored[1], put};
    want.insert(want.end(), stored.begin(), stored.end());
    want.push_back(put + " (not synced)");
    if (bad) {
      want.insert(want.end(), stored.begin(), stored.end());
      want.push_back(put + " (not synced)");
    }
    want.insert(want.end(), stored.begin(), stored.end());
    want.push_back(put);
    EXPECT_EQ(t.files.storage_log, want);
    EXPECT_EQ(t.files.maps_checked, bad ? 4u : 3u);
    EXPECT_EQ(t.files.broken_claims, 0u);
    EXPECT_FALSE(t.files.Exists(fresh));
    EXPECT_EQ(t.files.OpenHandles(), 0);
  }
  // A map in another folder: the image's folder is forced once, apart.
  TraximgOnDrive t;
  t.files.AddDirectory("maps");
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img", "--map", "maps/disk.map"}), 0);
  const std::vector<std::string>& log = t.files.storage_log;
  EXPECT_EQ(std::count(log.begin(), log.end(), "sync folder /fake"), 1);
}

// While reading, a checkpoint is due after every transfer and made once a
// second has passed: one a reading with a clock moving a second a reading,
// and never a claim beyond what is stored, bad sectors and all.
TEST(RescueTest, CheckpointsWhileReadingAtMostOnceASecond) {
  TraximgOnDrive t;
  t.clock.advance_seconds = 1;
  t.drives.disk.bad_sectors = {{300, 1}, {301, -1}, {1000, -1}};
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
  // The first pass's 161 transfers, the sector pass's 3, the named ones.
  EXPECT_GE(t.files.maps_checked, 160u);
  EXPECT_EQ(t.files.broken_claims, 0u);
  ExpectAgreement(t);
}

// A drive another program holds: rescue and verify refuse it at once with
// the catalogue's report on standard error; nothing is made or read.
TEST(RescueTest, RescueAndVerifyRefuseADriveHeldByAnotherProgram) {
  const std::vector<std::vector<std::string>> lines = {{"rescue", "A:", "new.img"},
                                                       {"verify", "disk.img", "A:"}};
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line[0]);
    TraximgOnDrive t;
    t.files.AddFile("disk.img", t.disk);
    t.drives.held_elsewhere = true;
    EXPECT_EQ(t.Run(line), 152);
    EXPECT_EQ(t.drives.claims, (std::vector<std::pair<uint8_t, bool>>{{0, false}}));
    EXPECT_EQ(t.console.errors, "\nLaufwerk A: nicht bereit\n\n");
    EXPECT_EQ(t.console.output, "");
    EXPECT_FALSE(t.files.Exists("new.img"));
    EXPECT_FALSE(t.files.Exists("new.img.map"));
    EXPECT_EQ(t.Reads(), 0u);
  }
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
    TraximgOnDrive t;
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
  TraximgOnDrive t;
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
      {"rescue", "A:", "x.img", "--retries", ""},
      {"rescue", "A:", "x.img", "--size", ""},
      {"rescue", "A:", "x.img", "--map", ""},
      {"verify", "x.img"},
      {"verify", "x.img", "AB"},
  };
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line.back());
    TraximgOnDrive t;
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
  TraximgOnDrive plain;
  ASSERT_EQ(plain.Run({"rescue", "A:", "disk.img"}), 0);
  EXPECT_EQ(plain.console.output.find('\r'), std::string::npos);
  EXPECT_NE(plain.console.output.find(
                "Spurseite   1 von 160: 9 Sektoren gelesen, 0 fehlerhaft, 0 wiederholt, 0:00\n"),
            std::string::npos)
      << plain.console.output;
  TraximgOnDrive terminal;
  terminal.console.terminal = true;
  ASSERT_EQ(terminal.Run({"rescue", "A:", "disk.img"}), 0);
  const std::string& out = terminal.console.output;
  EXPECT_NE(out.find("\rSpurseite   2 von 160: 18 Sektoren gelesen"), std::string::npos);
  EXPECT_EQ(out.find("Spurseite   2 von 160: 18 Sektoren gelesen, 0 fehlerhaft, 0 wiederholt, "
                     "0:00\n"),
            std::string::npos)
      << "rewritten in place, not one line each";
}

// Requests to stop after the `at`th look: SIGINT and SIGTERM, or SIGHUP.
class FakeInterrupts : public Interrupts {
 public:
  FakeInterrupts(size_t at, Interruption kind) : at_(at), kind_(kind) {}
  void Hold() override { held = true; }
  Interruption Pending() override { return ++looks >= at_ ? kind_ : Interruption::kNone; }
  bool held = false;
  size_t looks = 0;

 private:
  size_t at_;
  Interruption kind_;
};

// A request to stop: the transfer under way finishes, a checkpoint whatever
// the time, the summary (not after SIGHUP: the terminal is gone), status
// 255; the same command then resumes to the end.
TEST(RescueTest, ARequestToStopEndsWithACheckpointAndResumes) {
  for (const Interruption kind : {Interruption::kInterrupt, Interruption::kHangUp}) {
    SCOPED_TRACE(kind == Interruption::kHangUp ? "SIGHUP" : "SIGINT");
    TraximgOnDrive t;
    t.drives.disk.bad_sectors = {{300, 1}, {301, -1}};
    FakeInterrupts interrupts(1 + 40, kind);  // the look before the files are made, then 40
    t.platform.interrupts = &interrupts;
    EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 255);
    EXPECT_TRUE(interrupts.held);
    EXPECT_EQ(interrupts.looks, 42u);  // 1 before, 40 in the pass, 1 to tell the kind
    EXPECT_EQ(t.Reads(), 1u + 40u);    // the boot sector, then 40 transfers
    EXPECT_EQ(t.files.storage_log.back(), "rename /fake/disk.img.map.new.1.0 /fake/disk.img.map");
    ExpectAgreement(t);
    const std::vector<char> sectors = SectorsOfMap(t);
    // Track sides 0 to 39 but side 33, where sectors 300 and 301 failed it.
    EXPECT_EQ(std::count(sectors.begin(), sectors.end(), kMapFinished), 40 * 9 - 9);
    const bool summary = t.console.output.find(" Sektoren: ") != std::string::npos;
    EXPECT_EQ(summary, kind == Interruption::kInterrupt) << t.console.output;
    t.platform.interrupts = nullptr;
    EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
    EXPECT_EQ(t.files.Content("disk.img"), Expected(t.disk, {301}));
  }
}

// The map says what was tried: a track side that failed its one read is
// '*' (failed, not yet read alone), a sector that failed alone '-', the
// rest '?' until read.
// A request to stop before the files are made ends the rescue there:
// nothing is made.
TEST(RescueTest, ARequestToStopBeforeTheFilesAreMadeLeavesNothing) {
  TraximgOnDrive t;
  FakeInterrupts interrupts(1, Interruption::kInterrupt);
  t.platform.interrupts = &interrupts;
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 255);
  EXPECT_FALSE(t.files.Exists("disk.img"));
  EXPECT_FALSE(t.files.Exists("disk.img.map"));
}

TEST(RescueTest, TheMapTellsFailedTrackSidesFromBadSectorsFromUntried) {
  TraximgOnDrive t;
  t.drives.disk.bad_sectors = {{300, -1}};
  // Stopped after the first pass's last transfer.
  FakeInterrupts interrupts(1 + 160, Interruption::kInterrupt);
  t.platform.interrupts = &interrupts;
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 255);
  std::vector<char> want(kTotal, kMapFinished);
  std::fill_n(want.begin() + 297, 9, kMapNonTrimmed);  // track side 33
  EXPECT_EQ(SectorsOfMap(t), want);
  EXPECT_NE(MapOf(t).find("\n0x00025200  0x00001200  *\n"), std::string::npos) << MapOf(t);
  t.platform.interrupts = nullptr;
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
  want[297 + 3] = kMapBadSector;
  for (size_t s = 297; s < 306; ++s) want[s] = s == 300 ? kMapBadSector : kMapFinished;
  EXPECT_EQ(SectorsOfMap(t), want);
  ExpectAgreement(t);
}

// A resume reads what was never tried first, then splits what failed with
// its track side, then retries the bad sectors: a bad area with many
// retries no longer keeps it from the rest of the disk.
TEST(RescueTest, AResumeReadsTheNeverTriedThenTheFailedThenTheBad) {
  TraximgOnDrive t;
  std::vector<char> states(kTotal, kMapFinished);
  std::fill_n(states.begin() + 10 * kSectors, kSectors, kMapBadSector);   // track side 10
  std::fill_n(states.begin() + 50 * kSectors, kSectors, kMapNonTrimmed);  // track side 50
  std::fill_n(states.begin() + 100 * kSectors, kSectors, kMapNonTried);   // track side 100
  std::vector<size_t> unread;
  for (size_t s = 0; s < kTotal; ++s) {
    if (states[s] != kMapFinished) unread.push_back(s);
  }
  t.files.AddFile("disk.img", Expected(t.disk, unread));
  const std::string text = FormatMapfile({0, '?', 1, BlocksOfSectors(states)}, {});
  t.files.AddFile("disk.img.map", Bytes(text.begin(), text.end()));
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img", "--retries", "1000"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
  // Sector 0 to compare, track side 100 whole, 9 sectors of side 50 alone,
  // then the 9 bad ones alone.
  const std::vector<FakeDiskDevice::Transfer>& reads = t.drives.disk.transfers;
  ASSERT_EQ(reads.size(), 1u + 1u + 9u + 9u);
  EXPECT_EQ(reads[1].cylinder, 50);
  EXPECT_EQ(reads[1].count, kSectors);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(reads[2 + i].cylinder * 2 + reads[2 + i].head, 50);
    EXPECT_EQ(reads[2 + i].first, i + 1);
    EXPECT_EQ(reads[11 + i].cylinder * 2 + reads[11 + i].head, 10);
  }
}

// A resume with another disk in the drive writes nothing: its sector 0 is
// not the image's.
TEST(RescueTest, AResumeRefusesAnotherDisk) {
  TraximgOnDrive t;
  t.drives.disk.bad_sectors = {{500, -1}};
  ASSERT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
  const Bytes image = t.files.Content("disk.img");
  const Bytes map = t.files.Content("disk.img.map");
  t.drives.disk.bad_sectors.clear();
  t.drives.disk.bytes[3] ^= 0x55;  // the next disk, in the OEM name
  t.drives.disk.transfers.clear();
  const uint32_t writes = t.files.writes;
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), kExitUnreadable);
  EXPECT_EQ(t.console.errors,
            "Im Laufwerk A: liegt eine andere Diskette: ihr Sektor 0 ist nicht der des Abzugs "
            "/fake/disk.img.\nNichts wurde geschrieben.\n");
  EXPECT_EQ(t.files.Content("disk.img"), image);
  EXPECT_EQ(t.files.Content("disk.img.map"), map);
  EXPECT_EQ(t.files.writes, writes);
  EXPECT_EQ(t.Reads(), 1u);
}

// No kill point leaves files the same command refuses: an image a run made
// but stopped before its first map holds nothing, and starts afresh. The
// image another program holds is refused at once (5), untouched.
TEST(RescueTest, AnEmptyImageWithoutMapStartsAfreshAndAHeldImageIsRefused) {
  TraximgOnDrive t;
  t.files.AddFile("disk.img", {});
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("disk.img"), t.disk);
  EXPECT_NE(std::find(t.files.log.begin(), t.files.log.end(),
                      "lock /fake/disk.img exclusive for the run"),
            t.files.log.end());

  const Bytes map = t.files.Content("disk.img.map");
  t.files.fail_lock["/fake/disk.img"] = kDosLockViolation;
  const uint32_t writes = t.files.writes;
  EXPECT_EQ(t.Run({"rescue", "A:", "disk.img"}), 5);
  EXPECT_EQ(t.console.errors,
            "Der Diskettenabzug /fake/disk.img ist in Gebrauch: ein anderes Programm hält ihn.\n"
            "\nZugriff auf Datei /fake/disk.img verweigert\n\n");
  EXPECT_EQ(t.files.writes, writes);
  EXPECT_EQ(t.files.Content("disk.img.map"), map);
}

}  // namespace
}  // namespace trax::testing
