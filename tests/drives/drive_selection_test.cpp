#include "drives/drive_selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "drives/drive_selection.h"
#include "drives/unusable_drive.h"
#include "files/file_stream.h"
#include "floppy/bios_track.h"
#include "platform/bios_status.h"
#include "platform/posix/file_system.h"
#include "support/device_conformance.h"
#include "support/fake_console.h"
#include "support/fake_environment.h"
#include "support/scratch_dir.h"

namespace trax {
namespace {

using testing::Environment;
using testing::FakeConsole;
using testing::PatternMedium;
using testing::PatternTrack;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

TEST(DrivePathTest, VariablesElseTheFloppyDevices) {
  const Environment none({});
  EXPECT_EQ(DrivePath(0, none.Lookup()), "/dev/fd0");
  EXPECT_EQ(DrivePath(1, none.Lookup()), "/dev/fd1");
  EXPECT_EQ(DrivePath(0, nullptr), "/dev/fd0");
  const Environment both({{"TRAX_DRIVE_A", "/tmp/a.img"}, {"TRAX_DRIVE_B", "b.img"}});
  EXPECT_EQ(DrivePath(0, both.Lookup()), "/tmp/a.img");
  EXPECT_EQ(DrivePath(1, both.Lookup()), "b.img");
  EXPECT_EQ(DrivePath(2, both.Lookup()), std::nullopt);
  EXPECT_EQ(DrivePath(255, both.Lookup()), std::nullopt);
  // An empty variable is kept: it must never fall back to the real drive.
  const Environment empty(std::map<std::string, std::string>{{"TRAX_DRIVE_A", ""}});
  EXPECT_EQ(DrivePath(0, empty.Lookup()), "");
}

struct stat Node(mode_t type, unsigned major_number) {
  struct stat info {};
  info.st_mode = type | 0660;
  info.st_rdev = makedev(major_number, 0);
  return info;
}

TEST(DriveKindTest, ByWhatThePathIs) {
  EXPECT_EQ(KindOfNode(Node(S_IFREG, 0)), DriveKind::kEmulatedDisk);
  EXPECT_EQ(KindOfNode(Node(S_IFBLK, 2)), DriveKind::kFloppyController);
  EXPECT_EQ(KindOfNode(Node(S_IFBLK, 8)), DriveKind::kBlockDevice);
  EXPECT_EQ(KindOfNode(Node(S_IFCHR, 2)), DriveKind::kUnusable);
  EXPECT_EQ(KindOfNode(Node(S_IFDIR, 0)), DriveKind::kUnusable);
  EXPECT_EQ(KindOfNode(Node(S_IFIFO, 0)), DriveKind::kUnusable);

  ScratchDir dir;
  const std::string file = dir.File("disk.img");
  WriteWholeFile(file, {});
  ASSERT_EQ(::symlink("disk.img", dir.File("link").c_str()), 0);
  ASSERT_EQ(::symlink("loop", dir.File("loop").c_str()), 0);
  EXPECT_EQ(KindOfPath(file), DriveKind::kEmulatedDisk);
  EXPECT_EQ(KindOfPath(dir.File("link")), DriveKind::kEmulatedDisk);
  EXPECT_EQ(KindOfPath(dir.File("missing")), DriveKind::kMissing);
  EXPECT_EQ(KindOfPath(file + "/below"), DriveKind::kMissing);
  EXPECT_EQ(KindOfPath(""), DriveKind::kMissing);
  EXPECT_EQ(KindOfPath(dir.path()), DriveKind::kUnusable);
  EXPECT_EQ(KindOfPath(dir.File("loop")), DriveKind::kUnusable) << "a path that never resolves";
}

// Drive selection through the track operations, as the copy operations use
// it: nothing is thrown, every failure is a status.
class SystemDrivesTest : public ::testing::Test {
 protected:
  uint16_t ReadBootSector(DriveSet& drives, uint8_t drive) {
    buffer.assign(512, 0);
    return BiosReadTrack(drives, buffer.data(), drive, 0, 0, 1);
  }
  ScratchDir dir;
  std::vector<uint8_t> buffer;
};

TEST_F(SystemDrivesTest, EachDriveReadsItsOwnFile) {
  WriteWholeFile(dir.File("a.img"), PatternMedium({80, 2, 18}));
  std::vector<uint8_t> b_disk(737280, 0x4B);
  WriteWholeFile(dir.File("b.img"), b_disk);
  const Environment env({{"TRAX_DRIVE_A", dir.File("a.img")}, {"TRAX_DRIVE_B", dir.File("b.img")}});
  auto drives = MakeSystemDrives(env.Lookup());
  ASSERT_EQ(ReadBootSector(*drives, 0), 0);
  EXPECT_EQ(buffer, PatternTrack(0, 0, 1));
  ASSERT_EQ(ReadBootSector(*drives, 1), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0x4B));
  // One device per drive, kept: its counter goes on.
  ASSERT_EQ(ReadBootSector(*drives, 0), 0);
  EXPECT_EQ(drives->Device(0).Transfers(), 2u);
}

// The path is looked at when the drive is first used, so a file put in
// place while the program waits for ENTER is the disk.
TEST_F(SystemDrivesTest, PathIsLookedAtOnFirstUse) {
  const Environment env({{"TRAX_DRIVE_A", dir.File("a.img")}});
  auto drives = MakeSystemDrives(env.Lookup());
  WriteWholeFile(dir.File("a.img"), PatternMedium({40, 2, 9}));
  ASSERT_EQ(ReadBootSector(*drives, 0), 0);
  EXPECT_EQ(buffer, PatternTrack(0, 0, 1));
}

// One program at a time: a second set (another open of the file, as another
// program makes) is refused while the first holds the drive, and says so;
// once the first is gone the drive is free. A missing path is left to the
// transfers.
TEST_F(SystemDrivesTest, AClaimedDriveIsRefusedToEveryOtherHolderUntilReleased) {
  WriteWholeFile(dir.File("a.img"), PatternMedium({40, 2, 9}));
  const Environment env({{"TRAX_DRIVE_A", dir.File("a.img")}, {"TRAX_DRIVE_B", dir.File("none")}});
  FakeConsole console;
  auto first = MakeSystemDrives(env.Lookup(), &console, "trax");
  ASSERT_TRUE(first->Claim(0, true));
  EXPECT_TRUE(first->Claim(0, true)) << "claimed twice by one program";
  EXPECT_TRUE(first->Claim(1, false));
  for (const bool writing : {false, true}) {
    auto second = MakeSystemDrives(env.Lookup(), &console, "traximg");
    EXPECT_FALSE(second->Claim(0, writing));
  }
  EXPECT_EQ(console.errors, "traximg: A: " + dir.File("a.img") +
                                ": in use by another program (from TRAX_DRIVE_A)\n"
                                "traximg: A: " +
                                dir.File("a.img") +
                                ": in use by another program (from TRAX_DRIVE_A)\n");
  // Holding the drive does not stop its own transfers.
  ASSERT_EQ(ReadBootSector(*first, 0), 0);
  first.reset();
  EXPECT_TRUE(MakeSystemDrives(env.Lookup())->Claim(0, false));
}

TEST_F(SystemDrivesTest, UnusablePathsFailEveryAttempt) {
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
  const Environment env(
      {{"TRAX_DRIVE_A", dir.File("missing.img")}, {"TRAX_DRIVE_B", dir.File("folder")}});
  auto drives = MakeSystemDrives(env.Lookup());
  EXPECT_EQ(ReadBootSector(*drives, 0), kBiosNotReady);
  EXPECT_EQ(drives->Device(0).Transfers(), 7u);
  EXPECT_EQ(ReadBootSector(*drives, 1), kBiosControllerFailure);
  EXPECT_EQ(drives->Device(1).Transfers(), 7u);
  EXPECT_EQ(ReadBootSector(*drives, 2), kBiosNotReady) << "no drive C: here";
  EXPECT_EQ(BiosVerifyTrack(*drives, 3, 0, 0, 18), kBiosNotReady);
  EXPECT_EQ(std::vector<uint8_t>(512, 0), buffer) << "no data from a drive without disk";
}

TEST_F(SystemDrivesTest, EmptyVariableIsNoDrive) {
  const Environment env(std::map<std::string, std::string>{{"TRAX_DRIVE_A", ""}});
  auto drives = MakeSystemDrives(env.Lookup());
  EXPECT_EQ(ReadBootSector(*drives, 0), kBiosNotReady);
}

// A file without write bits is a write-protected disk for every user,
// root included.
TEST_F(SystemDrivesTest, ReadOnlyFileIsAWriteProtectedDisk) {
  const std::string path = dir.File("a.img");
  const std::vector<uint8_t> disk = PatternMedium({80, 2, 9});
  WriteWholeFile(path, disk);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const Environment env({{"TRAX_DRIVE_A", path}});
  auto drives = MakeSystemDrives(env.Lookup());
  std::vector<uint8_t> track(9 * 512, 0x00);
  EXPECT_EQ(BiosWriteTrack(*drives, track.data(), 0, 0, 0, 9), kBiosWriteProtected);
  EXPECT_EQ(ReadWholeFile(path), disk);
  EXPECT_EQ(BiosVerifyTrack(*drives, 0, 0, 0, 9), 0);
}

// The probe tells a drive that is not there from one without its disk, from
// the environment and the path alone.
TEST_F(SystemDrivesTest, ProbeTellsNoDriveFromNoDisk) {
  WriteWholeFile(dir.File("a.img"), PatternMedium({80, 2, 18}));
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
  struct Case {
    std::map<std::string, std::string> env;
    uint8_t drive;
    DriveState state;
    const char* problem;
  };
  const Case cases[] = {
      {{{"TRAX_DRIVE_A", dir.File("a.img")}}, 0, DriveState::kReady, ""},
      {{{"TRAX_DRIVE_A", dir.File("a.img")}, {"TRAX_DRIVE_A_BAD", "0-2879"}},
       0,
       DriveState::kReady,
       ""},
      {{{"TRAX_DRIVE_A", dir.File("missing.img")}},
       0,
       DriveState::kNoDisk,
       "No such file or directory"},
      {{{"TRAX_DRIVE_B", dir.File("a.img/below")}}, 1, DriveState::kNoDisk, "Not a directory"},
      {{{"TRAX_DRIVE_A", dir.File("folder")}}, 0, DriveState::kNoDrive, "Is a directory"},
      {{{"TRAX_DRIVE_A", ""}}, 0, DriveState::kNoDrive, "no path names the drive"},
      {{{"TRAX_DRIVE_A", dir.File("a.img")}, {"TRAX_DRIVE_A_BAD", "1-"}},
       0,
       DriveState::kNoDrive,
       "TRAX_DRIVE_A_BAD is malformed: \"1-\" is not a sector, a range a-b or either followed by "
       ":k (k from 1); sectors count from 0, separated by commas"},
      {{{"TRAX_DRIVE_A", dir.File("a.img")}}, 2, DriveState::kNoDrive, "no such drive"},
  };
  for (const Case& c : cases) {
    const Environment env(c.env);
    const DriveProbe probe = ProbeDrive(c.drive, env.Lookup());
    EXPECT_EQ(probe.state, c.state) << c.problem;
    EXPECT_EQ(probe.problem, c.problem);
  }
}

// The probe transfers nothing: a sector that fails its first read still
// fails it after the probe.
TEST_F(SystemDrivesTest, ProbeSpendsNoReadOfAPracticeDisk) {
  WriteWholeFile(dir.File("a.img"), PatternMedium({80, 2, 18}));
  const Environment env({{"TRAX_DRIVE_A", dir.File("a.img")}, {"TRAX_DRIVE_A_BAD", "0:1"}});
  auto drives = MakeSystemDrives(env.Lookup());
  EXPECT_EQ(drives->Probe(0, false), DriveState::kReady);
  EXPECT_EQ(drives->Device(0).Transfers(), 0u);
  buffer.assign(512, 0);
  EXPECT_EQ(BiosReadSectors(*drives, buffer.data(), 0, 0, 0, 1, 1, 18, 1), kBiosCrcError);
  EXPECT_EQ(BiosReadSectors(*drives, buffer.data(), 0, 0, 0, 1, 1, 18, 1), kBiosOk);
}

// Whatever the block devices do, one at a path with nothing behind it has
// no disk, and says so per attempt.
TEST(BlockDeviceTest, NothingAtThePathIsNotReady) {
  std::vector<uint8_t> buffer(512, 0x21);
  for (auto make : {MakeFloppyControllerDevice, MakeBlockDevice}) {
    std::unique_ptr<DriveDevice> device = make("/nonexistent/fd9");
    EXPECT_EQ(device->ReadTrack(buffer.data(), 0, 0, 1), kBiosNotReady);
    EXPECT_EQ(device->WriteTrack(buffer.data(), 0, 0, 1), kBiosNotReady);
    EXPECT_EQ(device->Transfers(), 2u);
  }
  EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0x21));
}

TEST(UnusableDriveTest, NeverAnswersSuccess) {
  UnusableDrive drive(0);
  std::vector<uint8_t> buffer(512, 0x21);
  EXPECT_EQ(drive.ReadTrack(buffer.data(), 0, 0, 1), kBiosNotReady);
  EXPECT_EQ(drive.VerifyTrack(buffer.data(), 0, 0, 1), kBiosNotReady);
  EXPECT_EQ(drive.Transfers(), 2u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(512, 0x21));
}

}  // namespace
}  // namespace trax

namespace trax {
namespace {

// The query behind the refused self-copy: a drive is the open file when its
// path leads to the same inode, under any name, and never for another file,
// a missing path or a drive without one.
TEST(DriveIsFileTest, SameInodeUnderAnyNameOnly) {
  testing::ScratchDir dir;
  const std::string image = dir.File("image.img");
  testing::WriteWholeFile(image, std::vector<uint8_t>(737280, 0));
  testing::WriteWholeFile(dir.File("other.img"), std::vector<uint8_t>(737280, 0));
  ASSERT_EQ(::link(image.c_str(), dir.File("hard.img").c_str()), 0);
  ASSERT_EQ(::symlink(image.c_str(), dir.File("soft.img").c_str()), 0);
  PosixFileSystem files;
  FileStream open_image(files);
  open_image.Init(image, kOpenRead);
  ASSERT_EQ(open_image.Status, 0);
  const std::optional<FileIdentity> identity = files.Identity(open_image.Handle);
  ASSERT_TRUE(identity.has_value());
  struct Row {
    const char* drive_a;
    bool same;
  };
  for (const Row& row : {Row{"image.img", true}, Row{"hard.img", true}, Row{"soft.img", true},
                         Row{"other.img", false}, Row{"missing.img", false}}) {
    const std::string path = dir.File(row.drive_a);
    Environment environment({{"TRAX_DRIVE_A", path}});
    auto drives = MakeSystemDrives(environment.Lookup());
    EXPECT_EQ(DriveIsFile(*drives, 0, identity), row.same) << row.drive_a;
    EXPECT_FALSE(DriveIsFile(*drives, 2, identity)) << "a drive without a path";
  }
  open_image.Done();
}

}  // namespace
}  // namespace trax
