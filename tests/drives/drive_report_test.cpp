/*
 * Pins the exact text that drive problems put on standard error, and when a line is repeated or
 * held back. A line is built as program name, drive letter, path, problem and, in parentheses, the
 * origin that DrivePathOrigin gives. Most tests take the whole path: environment values go through
 * Lookup into MakeSystemDrives, a track read fails, and the FakeConsole collects what was said.
 * The last test drives ReportingDevice directly over a scripted device, so the order of problems
 * is under its control.
 */
#include "drives/drive_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drives/drive_selection.h"
#include "floppy/bios_track.h"
#include "platform/bios_status.h"
#include "support/device_conformance.h"
#include "support/fake_console.h"
#include "support/scratch_dir.h"

namespace trax {
namespace {

using testing::FakeConsole;
using testing::PatternMedium;
using testing::ScratchDir;
using testing::WriteWholeFile;

// The returned function holds a reference to the map and hands out pointers into its strings, so
// the map must outlive each use of it. A name that is absent gives nullptr, while one set to ""
// gives an empty string; the tests rely on that difference.
EnvironmentLookup Lookup(const std::map<std::string, std::string>& values) {
  return [&values](const char* name) -> const char* {
    auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  };
}

TEST(DrivePathOriginTest, SaysWhereThePathCameFrom) {
  const std::map<std::string, std::string> none;
  EXPECT_EQ(DrivePathOrigin(0, Lookup(none)), "TRAX_DRIVE_A is not set");
  // A null lookup counts as an environment in which nothing is set.
  EXPECT_EQ(DrivePathOrigin(1, nullptr), "TRAX_DRIVE_B is not set");
  const std::map<std::string, std::string> set{{"TRAX_DRIVE_A", "a.img"}, {"TRAX_DRIVE_B", ""}};
  EXPECT_EQ(DrivePathOrigin(0, Lookup(set)), "from TRAX_DRIVE_A");
  EXPECT_EQ(DrivePathOrigin(1, Lookup(set)), "TRAX_DRIVE_B is empty");
  // Both variables are set here, so the answer for drive 2 depends on the drive number alone.
  EXPECT_EQ(DrivePathOrigin(2, Lookup(set)), "only A: and B: have a device");
}

class DriveReportTest : public ::testing::Test {
 protected:
  // Reads one sector through the retrying track operation, so a lasting failure costs seven device
  // attempts per call. The buffer is cleared first so that no bytes of an earlier read remain.
  uint16_t ReadBootSector(DriveSet& drives, uint8_t drive) {
    buffer.assign(512, 0);
    return BiosReadTrack(drives, buffer.data(), drive, 0, 0, 1);
  }
  ScratchDir dir;
  FakeConsole console;
  std::vector<uint8_t> buffer;
};

// Seven failed attempts alike give one line; a success ends the problem,
// so the next failure is told again. Standard output stays untouched. The
// kept descriptor reads on until an attempt fails, so the disk is taken out
// by emptying the file first, then removing it.
TEST_F(DriveReportTest, OneLinePerProblemOnStandardError) {
  const std::string path = dir.File("a.img");
  const std::vector<uint8_t> disk = PatternMedium({80, 2, 18});
  WriteWholeFile(path, disk);
  const std::map<std::string, std::string> env{{"TRAX_DRIVE_A", path}};
  auto drives = MakeSystemDrives(Lookup(env), &console, "traximg");
  EXPECT_EQ(ReadBootSector(*drives, 0), 0);
  EXPECT_EQ(console.errors, "");

  // One failing call meets two problems: the first attempt uses the kept descriptor and finds the
  // file shrunk, the next opens the path and finds nothing. The five attempts after that repeat
  // the second problem and add no line.
  const std::string gone = "traximg: A: " + path + ": the file shrank (from TRAX_DRIVE_A)\n" +
                           "traximg: A: " + path +
                           ": No such file or directory (from TRAX_DRIVE_A)\n";
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(ReadBootSector(*drives, 0), kBiosNotReady);
  // One good read plus seven failed attempts.
  EXPECT_EQ(drives->Device(0).Transfers(), 8u);
  EXPECT_EQ(console.errors, gone);

  // The disk back in: the next track side looks at the path and reads.
  WriteWholeFile(path, disk);
  buffer.assign(512, 0);
  EXPECT_EQ(BiosReadTrack(*drives, buffer.data(), 0, 0, 1, 1), 0);
  EXPECT_EQ(console.errors, gone);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_EQ(ReadBootSector(*drives, 0), kBiosNotReady);
  // The same two problems are told a second time only because the read in between succeeded.
  EXPECT_EQ(console.errors, gone + gone);
  EXPECT_EQ(console.output, "");
}

TEST_F(DriveReportTest, PathsThatAreNoDisk) {
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
  WriteWholeFile(dir.File("odd.img"), std::vector<uint8_t>(1000, 0));
  struct Case {
    std::map<std::string, std::string> env;
    uint8_t drive;
    std::string line;
  };
  const Case cases[] = {
      {{{"TRAX_DRIVE_A", dir.File("folder")}},
       0,
       "trax: A: " + dir.File("folder") + ": Is a directory (from TRAX_DRIVE_A)\n"},
      {{{"TRAX_DRIVE_B", "/dev/null"}},
       1,
       "trax: B: /dev/null: Block device required (from TRAX_DRIVE_B)\n"},
      {{{"TRAX_DRIVE_A", ""}},
       0,
       "trax: A: \"\": No such file or directory (TRAX_DRIVE_A is empty)\n"},
      {{{"TRAX_DRIVE_A", dir.File("odd.img")}},
       0,
       "trax: A: " + dir.File("odd.img") +
           ": 1000 bytes is no floppy disk size: an unformatted disk (from TRAX_DRIVE_A)\n"},
      {{}, 2, "trax: C: no such drive (only A: and B: have a device)\n"},
  };
  for (const Case& c : cases) {
    // A new console for each case, so that the comparison sees the lines of that case alone.
    FakeConsole errors_only;
    auto drives = MakeSystemDrives(Lookup(c.env), &errors_only, "trax");
    // The status differs from case to case, so only failure is checked; the exact line tells the
    // cases apart.
    EXPECT_NE(ReadBootSector(*drives, c.drive), 0);
    EXPECT_EQ(errors_only.errors, c.line);
    EXPECT_EQ(errors_only.output, "");
  }
}

// The size check before writing looks at an emulated disk only, and says
// nothing when the sizes agree; the drive is not made or touched by it.
TEST_F(DriveReportTest, EmulatedDiskOfAnotherSizeThanTheImage) {
  const std::string path = dir.File("b.img");
  WriteWholeFile(path, std::vector<uint8_t>(737280, 0));
  const std::map<std::string, std::string> env{{"TRAX_DRIVE_A", dir.File("missing.img")},
                                               {"TRAX_DRIVE_B", path}};
  auto drives = MakeSystemDrives(Lookup(env), &console, "trax");
  // None of these three calls may speak: the sizes of B: agree, the path of A: leads to no file to
  // measure, and drive 2 has no path at all.
  drives->NoteImageBytes(1, 737280);
  drives->NoteImageBytes(0, 1474560);
  drives->NoteImageBytes(2, 1474560);
  EXPECT_EQ(console.errors, "");
  drives->NoteImageBytes(1, 1474560);
  EXPECT_EQ(console.errors, "trax: B: " + path +
                                ": the emulated disk has 737280 bytes, the image 1474560 (from "
                                "TRAX_DRIVE_B)\n");
  EXPECT_EQ(drives->Device(1).Transfers(), 0u);

  // Made without a console, the set has nowhere to report, yet a size mismatch is accepted quietly
  // and a failed read still returns its status.
  auto silent = MakeSystemDrives(Lookup(env));
  silent->NoteImageBytes(1, 1474560);
  EXPECT_EQ(ReadBootSector(*silent, 0), kBiosNotReady);
}

// A device that fails with the problems it is given, in turn.
class ProblemDevice : public DriveDevice {
 public:
  explicit ProblemDevice(std::vector<std::string> problems) : problems_(std::move(problems)) {}
  uint8_t ReadSectors(uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) override {
    return Next();
  }
  uint8_t WriteTrack(const uint8_t*, uint8_t, uint8_t, uint8_t) override { return Next(); }
  uint8_t VerifyTrack(uint8_t*, uint8_t, uint8_t, uint8_t) override { return Next(); }
  void Reset() override {}
  uint32_t Transfers() const override { return static_cast<uint32_t>(next_); }
  // Gives the problem of the latest attempt, so at least one transfer must have been made; before
  // that the index would wrap below zero.
  std::string Problem() const override { return problems_[next_ - 1]; }

 private:
  // Each transfer of whatever kind uses up one entry, so the list needs as many entries as the
  // test makes calls. An empty entry is still a failure, but one without a text.
  uint8_t Next() { return problems_[next_++] == "ok" ? kBiosOk : kBiosCrcError; }
  std::vector<std::string> problems_;
  size_t next_ = 0;
};

// Six failures give three lines. The second repeats the first, the third has no text, and the
// fourth is silent too because an empty problem does not erase the one last told. The fifth
// differs and is told, and the sixth is told again since it differs from the fifth.
TEST(ReportingDeviceTest, EachChangeOfProblemIsOneLine) {
  FakeConsole console;
  // Drive number 1 appears as "B:" in the lines, and the origin text is put in parentheses as
  // given.
  ReportingDevice device(std::make_unique<ProblemDevice>(std::vector<std::string>{
                             "Input/output error", "Input/output error", "", "Input/output error",
                             "Read-only file system", "Input/output error"}),
                         console, {"trax", 1, "/dev/sdb", "from TRAX_DRIVE_B"});
  uint8_t sector[512] = {};
  EXPECT_EQ(device.ReadTrack(sector, 0, 0, 1), kBiosCrcError);
  EXPECT_EQ(device.VerifyTrack(sector, 0, 0, 1), kBiosCrcError);
  EXPECT_EQ(device.ReadTrack(sector, 0, 0, 1), kBiosCrcError) << "nothing to say";
  EXPECT_EQ(device.ReadTrack(sector, 0, 0, 1), kBiosCrcError);
  EXPECT_EQ(device.WriteTrack(sector, 0, 0, 1), kBiosCrcError);
  EXPECT_EQ(device.ReadTrack(sector, 0, 0, 1), kBiosCrcError);
  EXPECT_EQ(console.errors,
            "trax: B: /dev/sdb: Input/output error (from TRAX_DRIVE_B)\n"
            "trax: B: /dev/sdb: Read-only file system (from TRAX_DRIVE_B)\n"
            "trax: B: /dev/sdb: Input/output error (from TRAX_DRIVE_B)\n");
  // The count comes from the wrapped device, so silent failures are included.
  EXPECT_EQ(device.Transfers(), 6u);
}

}  // namespace
}  // namespace trax
