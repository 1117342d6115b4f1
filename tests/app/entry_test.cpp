/*
 * Drives the program's entry through fakes and checks the exit value and the console text of
 * command lines that end early. The fixture builds a Platform from a fake console and clock plus a
 * file system and a drive set that fail the test on use, so a case passes only if the entry
 * stopped before touching either. ProgramEntry is expected to end by throwing ProgramEnd, which
 * Run turns into a plain number. Separate tests cover the choice of copy direction and the
 * reduction of 16-bit exit values to a process status.
 */
#include "app/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "util/program_end.h"

namespace trax {
namespace {

struct DirectionCase {
  const char* name;
  const char* argument;
  bool disk_to_image;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in a
// failure message instead of a dump of its bytes.
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class DirectionTest : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(DirectionTest, OnlyTwoCharactersWithTheColonSecondSelectDiskToImage) {
  EXPECT_EQ(IsDiskToImage(GetParam().argument), GetParam().disk_to_image);
}

// The colon has to be second and not first as well, which is why "::" is refused. "1:" counts here
// although it is no usable drive: the function looks at the shape of the argument. Row names
// become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DirectionTest,
    ::testing::Values(
        DirectionCase{"UpperDrive", "A:", true}, DirectionCase{"LowerDrive", "a:", true},
        DirectionCase{"DigitDrive", "1:", true}, DirectionCase{"DriveB", "B:", true},
        DirectionCase{"NoColon", "AB", false}, DirectionCase{"ColonFirst", ":A", false},
        DirectionCase{"TwoColons", "::", false}, DirectionCase{"ThreeCharacters", "A:\\", false},
        DirectionCase{"FileName", "TEST.IMG", false}, DirectionCase{"OneCharacter", "A", false},
        DirectionCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<DirectionCase>& row) { return row.param.name; });

// The entry must not reach files or drives for what these tests drive it
// through; any use is a failure.
class UntouchedFileSystem : public FileSystem {
 public:
  OpenResult Open(const std::string&, uint16_t) override { return Touched<OpenResult>(); }
  uint16_t Close(int) override { return Touched<uint16_t>(); }
  IoResult Read(int, void*, uint32_t) override { return Touched<IoResult>(); }
  IoResult Write(int, const void*, uint32_t) override { return Touched<IoResult>(); }
  SeekResult Seek(int, int64_t, SeekFrom) override { return Touched<SeekResult>(); }
  uint16_t Delete(const std::string&) override { return Touched<uint16_t>(); }
  bool SameFile(int, int) override { return Touched<bool>(); }
  Attributes GetAttributes(const std::string&) override { return Touched<Attributes>(); }
  std::string FullPath(const std::string&) override { return Touched<std::string>(); }
  std::optional<FileIdentity> Identity(int) override {
    return Touched<std::optional<FileIdentity>>();
  }
  std::optional<FileIdentity> IdentityOfName(const std::string&) override {
    return Touched<std::optional<FileIdentity>>();
  }
  uint16_t Lock(int, LockKind) override { return Touched<uint16_t>(); }
  ReserveResult Reserve(int, int64_t) override { return Touched<ReserveResult>(); }
  std::optional<int64_t> ModifiedSeconds(int) override { return Touched<std::optional<int64_t>>(); }
  uint16_t Sync(int) override { return Touched<uint16_t>(); }
  uint16_t SyncFolderOf(const std::string&) override { return Touched<uint16_t>(); }
  bool KeepsDataOverPowerLoss(const std::string&) override { return Touched<bool>(); }
  OpenResult CreateUnique(const std::string&, std::string&) override {
    return Touched<OpenResult>();
  }
  uint16_t Rename(const std::string&, const std::string&, bool) override {
    return Touched<uint16_t>();
  }
  uint16_t MakeDirectory(const std::string&) override { return Touched<uint16_t>(); }
  uint16_t ListFolder(const std::string&, std::vector<std::string>&) override {
    return Touched<uint16_t>();
  }

 private:
  // ADD_FAILURE is not fatal, so the caller goes on with an empty result (0, false, an empty
  // optional) and the test still ends as failed.
  template <typename T>
  T Touched() {
    ADD_FAILURE() << "file system used";
    return T{};
  }
};

class UntouchedDrives : public DriveSet {
 public:
  // A reference must be returned and there is no device to refer to, so the call leaves by
  // exception. Run catches it and reports 65535, which matches no value expected here.
  DriveDevice& Device(uint8_t) override {
    ADD_FAILURE() << "drive used";
    throw ProgramEnd{0xFFFF};
  }
};

class EntryTest : public ::testing::Test {
 protected:
  // The 16-bit exit value the entry ended with.
  int Run(const std::vector<std::string>& arguments) {
    try {
      ProgramEntry(platform_, arguments);
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    // Exit values are 0 to 65535, so -1 cannot be mistaken for one.
    ADD_FAILURE() << "ProgramEntry returned";
    return -1;
  }
  // Uses a console of its own, so building the expected text adds nothing to console_.
  std::string Banner() {
    testing::FakeConsole banner;
    ShowBanner(banner);
    return banner.output;
  }

  testing::FakeConsole console_;
  testing::FakeClock clock_;
  UntouchedFileSystem files_;
  UntouchedDrives drives_;
  HeapArena heap_{HeapArena::kProgramArenaBytes};
  // Must stay the last member: members are initialised in declaration order, and this one is built
  // from the five before it.
  Platform platform_{files_, console_, clock_, heap_, drives_};
};

constexpr char kUsage[] =
    "\r\n"
    "Gebrauch:    TRAX.EXE <Quelle> <Ziel>\r\n"
    "\r\n"
    "Beispiele:\r\n"
    "   TRAX.EXE A: TEST.IMG        zieht A: in die Datei TEST.IMG ab\r\n"
    "   TRAX.EXE TEST.IMG A:        schreibt den Inhalt von TEST.IMG nach A:\r\n"
    "\r\n"
    "\r\n";

TEST_F(EntryTest, FewerThanTwoArgumentsShowBannerAndUsageAndEndWith65500) {
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"A:"}}) {
    // Both rounds share one fixture; without this the second comparison would also see the first
    // round's text.
    console_.output.clear();
    EXPECT_EQ(Run(arguments), 65500);
    EXPECT_EQ(console_.output, Banner() + kUsage);
  }
  // 65500 = 255 * 256 + 220, and the low byte is what remains.
  EXPECT_EQ(ExitStatus(65500), 220);
}

TEST_F(EntryTest, BannerHasTheVersionAndTheFixedLines) {
  const std::string banner = Banner();
  // With start position 0, rfind can match at the front alone, which makes this a prefix test.
  EXPECT_EQ(banner.rfind("\r\n\r\nTRAX  Version 2.0d", 0), 0u) << banner;
  EXPECT_NE(banner.find("\r\n*** "), std::string::npos);
  const std::string tail = "\r\n*** Bitte die Dokumentationsdatei lesen.\r\n\r\n";
  // Fatal on purpose: with a shorter banner the subtraction below would wrap around and substr
  // would throw.
  ASSERT_GE(banner.size(), tail.size());
  EXPECT_EQ(banner.substr(banner.size() - tail.size()), tail);
  // Exactly six lines.
  size_t lines = 0;
  // Counts line ends, so the empty lines at the front are included.
  for (size_t at = banner.find("\r\n"); at != std::string::npos; at = banner.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(lines, 6u);
}

// Only A or B, alone or with a colon, is a drive: any other destination
// is a wrong command line before anything is opened, never a silent 0.
TEST_F(EntryTest, DestinationThatIsNoDriveIsAWrongCommandLine) {
  // None of the sources has the form of a drive, so the entry takes them as images and judges the
  // second argument. In the last row the surplus arguments do not rescue "C:", and the empty
  // destination still gives the full message, with nothing between its two blanks.
  for (const auto& arguments :
       {std::vector<std::string>{"NOPE.IMG", "C:"},
        std::vector<std::string>{"nope.img", "backup.img"},
        std::vector<std::string>{"NOPE.IMG", "AB"}, std::vector<std::string>{"NOPE.IMG", "A:x"},
        std::vector<std::string>{"NOPE.IMG", "/dev/sdz"}, std::vector<std::string>{"NOPE.IMG", ""},
        std::vector<std::string>{"NOPE.IMG", "C:", "A:", "B:"}}) {
    console_.output.clear();
    console_.errors.clear();
    EXPECT_EQ(Run(arguments), kUsageExitValue) << arguments[1];
    EXPECT_EQ(console_.output, Banner() + kUsage);
    EXPECT_EQ(console_.errors, "Das Ziel " + arguments[1] +
                                   " ist kein Laufwerk (A: oder B:); ein Diskettenabzug wird mit "
                                   "cp kopiert.\r\n");
  }
}

// A body that returns normally gives 0. Otherwise the low byte counts: 65529 - 255 * 256 = 249 and
// 60000 - 234 * 256 = 96.
TEST(RunProgramTest, TurnsTheExitValueIntoItsLowByte) {
  EXPECT_EQ(RunProgram([] {}), 0);
  EXPECT_EQ(RunProgram([] { EndProgram(65529); }), 249);
  EXPECT_EQ(RunProgram([] { EndProgram(60000); }), 96);
  EXPECT_EQ(RunProgram([] { EndProgram(0); }), 0);
}

}  // namespace
}  // namespace trax
