/*
 * Follows a list of bad sectors from its text, through the counting of failing reads, to an
 * emulated disk and to the drives set up from environment variables. A list carries state: Read
 * uses up one failure of each listed sector it covers, while FirstFailing, the check for writes,
 * only looks. The order of the calls within a test therefore matters, since each expectation
 * depends on the reads before it.
 */
#include "drives/bad_sectors.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drives/drive_selection.h"
#include "drives/emulated_disk.h"
#include "floppy/bios_track.h"
#include "platform/bios_status.h"
#include "support/device_conformance.h"
#include "support/fake_environment.h"
#include "support/scratch_dir.h"

namespace trax {
namespace {

using testing::Environment;
using testing::PatternMedium;
using testing::PatternTrack;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

// An absent entries value means that Parse must refuse the text; an empty vector is a valid list
// that names no sector.
struct ListCase {
  const char* text;
  // first, last, failing reads of each entry; nothing for a malformed list
  std::optional<std::vector<std::vector<uint32_t>>> entries;
};

// A single sector becomes a range of one, and 0 failing reads stands for a sector that never
// heals, which is why a count of ":0" is refused. Entries stay in the order written. The largest
// sector number is 4294967295, the top of 32 bits; one more is refused and does not wrap to 0.
const ListCase kListCases[] = {
    {"", std::vector<std::vector<uint32_t>>{}},
    {"0", std::vector<std::vector<uint32_t>>{{0, 0, 0}}},
    {"5,100-109,2000:3,7-7:1",
     std::vector<std::vector<uint32_t>>{{5, 5, 0}, {100, 109, 0}, {2000, 2000, 3}, {7, 7, 1}}},
    {"4294967295", std::vector<std::vector<uint32_t>>{{4294967295u, 4294967295u, 0}}},
    {"4294967296", std::nullopt},
    {"5,", std::nullopt},
    {",5", std::nullopt},
    {"5 ", std::nullopt},
    {" 5", std::nullopt},
    {"-5", std::nullopt},
    {"+5", std::nullopt},
    {"9-3", std::nullopt},
    {"3-", std::nullopt},
    {"3:", std::nullopt},
    {"3:0", std::nullopt},
    {"3:x", std::nullopt},
    {"0x10", std::nullopt},
    {"1;2", std::nullopt},
    {"3:2-4", std::nullopt},
};

TEST(BadSectorsTest, ParsesListsAndRefusesAnythingElse) {
  for (const ListCase& row : kListCases) {
    std::string error;
    const std::optional<BadSectors> list = BadSectors::Parse(row.text, &error);
    // Fatal, so that the code below never dereferences a missing list or a missing row of entries.
    ASSERT_EQ(list.has_value(), row.entries.has_value()) << '"' << row.text << "\" " << error;
    if (!list) {
      EXPECT_NE(error.find("count from 0"), std::string::npos) << error;
      continue;
    }
    std::vector<std::vector<uint32_t>> got;
    for (const BadSectors::Entry& e : list->entries()) {
      got.push_back({e.first, e.last, e.failing_reads});
    }
    EXPECT_EQ(got, *row.entries) << row.text;
  }
  std::string error;
  BadSectors::Parse("1,2,9-3,4", &error);
  // rfind with position 0 can match only at the start, so the message must begin with the faulty
  // item, not with the valid ones before it.
  EXPECT_EQ(error.rfind("\"9-3\" is not", 0), 0u) << "names the item at fault: " << error;
}

TEST(BadSectorsTest, TransientSectorsHealAfterTheirReadsAndRangesCountEverySector) {
  BadSectors list = *BadSectors::Parse("10,20-22:2,40:1", nullptr);
  // The arguments are the first sector and the number of sectors. This read covers 0 to 9 and
  // misses sector 10; the next one covers 5 to 14 and meets it.
  EXPECT_EQ(list.Read(0, 10), std::nullopt);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Read(5, 10), 10u) << "bad for good";
  EXPECT_EQ(list.FirstFailing(20, 1), 20u);
  EXPECT_EQ(list.FirstFailing(20, 1), 20u) << "a write check counts no read";
  // One read of a whole track side is a read of each listed sector in it.
  EXPECT_EQ(list.Read(18, 18), 20u);
  EXPECT_EQ(list.Read(21, 1), 21u);
  // Sector 21 had its second failure in the single read above. This read uses up the second of 20
  // and 22, so the next one finds all three healed.
  EXPECT_EQ(list.Read(18, 18), 20u) << "sector 21 healed, 20 and 22 are at their second read";
  EXPECT_EQ(list.Read(20, 3), std::nullopt);
  EXPECT_EQ(list.FirstFailing(20, 3), std::nullopt) << "a healed sector takes writes";
  // Looking at 35 to 44 finds sector 40 but leaves its one failure in place, so the read that
  // follows still fails.
  EXPECT_EQ(list.FirstFailing(35, 10), 40u);
  EXPECT_EQ(list.Read(40, 1), 40u);
  EXPECT_EQ(list.Read(40, 1), std::nullopt);
  // The end of the 32-bit numbers is no wrap to sector 0.
  BadSectors last = *BadSectors::Parse("0,4294967295", nullptr);
  EXPECT_EQ(last.Read(4294967290u, 5), std::nullopt);
  // Six sectors from 4294967290 end exactly at 4294967295. An end computed in 32 bits as first +
  // count would be 0 here and lose the last sector.
  EXPECT_EQ(last.Read(4294967290u, 6), 4294967295u);
}

// On the disk: a listed sector fails every transfer that touches it, with
// the medium-error status of a real drive, and nothing else changes.
TEST(BadSectorsTest, EmulatedDiskFailsTheListedSectorsOnly) {
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  const std::vector<uint8_t> medium = PatternMedium({80, 2, 9});
  WriteWholeFile(path, medium);
  // Sector 12 is cylinder 0, head 1, sector 4.
  EmulatedDisk disk(path, BadSectors::Parse("12,20:1", nullptr), "TRAX_DRIVE_A_BAD");
  std::vector<uint8_t> buffer(9 * 512);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 9), kBiosOk);
  EXPECT_EQ(buffer, PatternTrack(0, 0, 9));
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 1, 0, 9), kBiosCrcError);
  EXPECT_EQ(disk.Problem(), "sector 12 is bad (TRAX_DRIVE_A_BAD): Input/output error");
  // The arguments after the buffer are head, cylinder, first sector, count and sectors per track.
  // These two reads take the good parts on either side of sector 12, which the whole track side
  // could not deliver.
  EXPECT_EQ(disk.ReadSectors(buffer.data(), 1, 0, 1, 3, 9), kBiosOk) << "sectors 9 to 11";
  EXPECT_EQ(disk.ReadSectors(buffer.data(), 1, 0, 5, 5, 9), kBiosOk) << "sectors 13 to 17";
  EXPECT_EQ(disk.VerifyTrack(buffer.data(), 1, 0, 9), kBiosCrcError);

  const std::vector<uint8_t> track(9 * 512, 0xE5);
  EXPECT_EQ(disk.WriteTrack(track.data(), 1, 0, 9), kBiosCrcError);
  EXPECT_EQ(ReadWholeFile(path), medium) << "a failed write wrote nothing";
  // Sector 20 (cylinder 1, head 0, sector 3) fails one read, then reads and
  // takes writes.
  EXPECT_EQ(disk.WriteTrack(track.data(), 0, 1, 9), kBiosCrcError);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 1, 9), kBiosCrcError);
  EXPECT_EQ(disk.Problem(), "sector 20 is bad (TRAX_DRIVE_A_BAD): Input/output error");
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 1, 9), kBiosOk);
  EXPECT_EQ(disk.WriteTrack(track.data(), 0, 1, 9), kBiosOk);
}

// Each drive takes its own list; a malformed one makes the drive fail every
// attempt with a problem that names the variable, never a disk without the
// failures asked for.
TEST(BadSectorsTest, EachDriveTakesItsOwnVariable) {
  ScratchDir dir;
  WriteWholeFile(dir.File("a.img"), PatternMedium({80, 2, 18}));
  WriteWholeFile(dir.File("b.img"), PatternMedium({80, 2, 18}));
  const Environment env({{"TRAX_DRIVE_A", dir.File("a.img")},
                         {"TRAX_DRIVE_B", dir.File("b.img")},
                         {"TRAX_DRIVE_A_BAD", "0"},
                         {"TRAX_DRIVE_B_BAD", "1,x"}});
  auto drives = MakeSystemDrives(env.Lookup());
  std::vector<uint8_t> buffer(512);
  EXPECT_EQ(BiosReadTrack(*drives, buffer.data(), 0, 0, 0, 1), kBiosCrcError);
  // The BIOS layer tries a failing read seven times before it returns the status.
  EXPECT_EQ(drives->Device(0).Transfers(), 7u);
  // Sectors count from 1 in this call and from 0 in the list, so sector 2 is number 1, which drive
  // A's list leaves alone.
  EXPECT_EQ(BiosReadSectors(*drives, buffer.data(), 0, 0, 0, 2, 1, 18, 1), kBiosOk);
  // Sector 3 is number 2, which the text for drive B does not mention; it fails all the same
  // because the list is malformed.
  EXPECT_EQ(BiosReadSectors(*drives, buffer.data(), 1, 0, 0, 3, 1, 18, 1), kBiosBadCommand);
  EXPECT_EQ(drives->Device(1).Problem(),
            "TRAX_DRIVE_B_BAD is malformed: \"x\" is not a sector, a range a-b or either followed "
            "by :k (k from 1); sectors count from 0, separated by commas");
  // Index 2 is neither drive A nor drive B, so it has no variable and no list.
  const DriveBadSectors none = BadSectorsOfDrive(2, env.Lookup());
  EXPECT_TRUE(none.variable.empty());
  EXPECT_FALSE(none.list.has_value());
}

}  // namespace
}  // namespace trax
