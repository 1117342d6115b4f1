/*
 * Calls ImageCreate directly, below the program's entry point, and checks which sizes it makes,
 * which operands it refuses and what stays in the file when creating or writing fails. The
 * fixture's Run builds a Platform around the file system it is given and yields the exit value, or
 * nullopt when the command returned normally, which is how success looks at this level. The fakes
 * live as long as the test, so loops clear the console and delete the image between passes.
 */
#include "app/traximg/create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "geometry/disk_formats.h"
#include "image/creation.h"
#include "platform/heap.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_disk_drives.h"
#include "support/fake_file_system.h"
#include "util/program_end.h"

namespace trax::testing {
namespace {

const char kPath[] = "/fake/new.img";

// Says "no such file" to the first existence check, as when a file appears
// between the check and the create.
class LateFileSystem : public FakeFileSystem {
 public:
  Attributes GetAttributes(const std::string& name) override {
    if (checks++ == 0) return {};
    return FakeFileSystem::GetAttributes(name);
  }
  // Counts the calls, so that only the first one gets the untrue answer; a second run on the same
  // object would see the file at once.
  int checks = 0;
};

class ImageCreateTest : public ::testing::Test {
 protected:
  // The exit value if the command ended the program, nothing if it returned.
  std::optional<uint16_t> Run(const std::vector<std::string>& operands, FileSystem& fs) {
    // Built anew for each run, so that a test can put LateFileSystem in the place of the fixture's
    // own files.
    Platform platform{fs, console, clock, heap, drives};
    try {
      ImageCreate(platform, operands);
      returned = true;
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    return std::nullopt;
  }
  std::optional<uint16_t> Run(const std::vector<std::string>& operands) {
    return Run(operands, files);
  }

  FakeFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  FakeDiskDrives drives;
  // Set when ImageCreate comes back without throwing and not cleared afterwards; a test that
  // expects it to be false must not have had a successful run before.
  bool returned = false;
};

TEST_F(ImageCreateTest, MakesTheSizeAskedForAndNamesItsGeometry) {
  struct Case {
    std::vector<std::string> operands;
    size_t bytes;
    const char* said;
  };
  // The byte counts follow from the geometry: 84 tracks x 2 sides x 21 sectors x 512 bytes =
  // 1806336. The leading zero in "0720" must not switch to octal, where it would mean 464.
  const Case cases[] = {
      {{"new.img"}, 1474560, ": 1440 KB, 80 Spuren, 2 Seiten, 18 Sektoren pro Spur.\n"},
      {{"new.img", "720"}, 737280, ": 720 KB, 80 Spuren, 2 Seiten, 9 Sektoren pro Spur.\n"},
      {{"new.img", "0720"}, 737280, ": 720 KB, 80 Spuren, 2 Seiten, 9 Sektoren pro Spur.\n"},
      {{"new.img", "1680"}, 1720320, ": 1680 KB, 80 Spuren, 2 Seiten, 21 Sektoren pro Spur.\n"},
      {{"new.img", "1764"}, 1806336, ": 1764 KB, 84 Spuren, 2 Seiten, 21 Sektoren pro Spur.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operands.back());
    // The command refuses a name that exists, so the image of the previous pass has to go first.
    files.Delete(kPath);
    console.output.clear();
    EXPECT_EQ(Run(c.operands), std::nullopt);
    EXPECT_TRUE(returned);
    EXPECT_EQ(console.output, std::string("Neuer Diskettenabzug ") + kPath + c.said);
    ASSERT_TRUE(files.Exists(kPath));
    EXPECT_EQ(files.Content(kPath).size(), c.bytes);
    EXPECT_EQ(files.OpenHandles(), 0);
  }
}

// A size the container does not make would come out as 1440 KB under the
// name given: a wrong command line instead, with the sizes it makes.
TEST_F(ImageCreateTest, SizeNotInTheTableIsAWrongCommandLine) {
  // The two large values guard the number reading: 65536 would wrap to 0 in 16 bits, and the last
  // one does not fit into 64 bits. Both must reach the message exactly as typed.
  for (const char* size : {"1000", "0", "1681", "65536", "99999999999999999999"}) {
    SCOPED_TRACE(size);
    console.errors.clear();
    EXPECT_EQ(Run({"new.img", size}), 65500);
    // With start position 0, rfind can match only at the very beginning, so this tests a prefix
    // without searching the rest of the text.
    EXPECT_EQ(console.errors.rfind(std::string("traximg: create: einen Diskettenabzug mit ") +
                                       size + " KB gibt es nicht; möglich sind ",
                                   0),
              0u)
        << console.errors;
    // Every size of the container's table, in that one line.
    const std::string line = console.errors.substr(0, console.errors.find('\n')) + " ";
    // The blanks on both sides keep a size from being found inside a longer one, such as 80 in
    // 1680; the blank appended to the line does the same for a size at its end.
    for (const DiskFormat& row : SizedFormats()) {
      std::string listed(1, ' ');
      listed += std::to_string(row.size_kb);
      listed += ' ';
      EXPECT_NE(line.find(listed), std::string::npos) << row.size_kb;
    }
    EXPECT_NE(console.errors.find("\nGebrauch:"), std::string::npos);
    EXPECT_EQ(console.output, "");
    EXPECT_EQ(files.opens, 0u);
    EXPECT_FALSE(files.Exists(kPath));
  }
}

TEST_F(ImageCreateTest, AnythingButIMAGEAndAPlainNumberIsAUsageError) {
  // Several of these would pass a lenient number reader: "720k" has a valid start, "+720" and "
  // 720" are accepted by strtol, and 0x2D0 is 720 in hexadecimal. Only plain digits count as a
  // size.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"new.img", "720", "more"},
      {"new.img", ""},
      {"new.img", "720k"},
      {"new.img", "+720"},
      {"new.img", "-1"},
      {"new.img", " 720"},
      {"new.img", "7 20"},
      {"new.img", "0x2D0"},
      {"new.img", "1.44"},
  };
  for (const auto& operands : wrong) {
    // Only lists of two operands have a size to show; the others are told apart by their length,
    // since operands[1] may not exist.
    SCOPED_TRACE(operands.size() == 2 ? operands[1] : std::to_string(operands.size()));
    console.errors.clear();
    EXPECT_EQ(Run(operands), 65500);
    EXPECT_FALSE(returned);
    EXPECT_EQ(console.output, "");
    EXPECT_TRUE(console.errors.starts_with("traximg: ")) << console.errors;
    EXPECT_EQ(files.opens, 0u);
    EXPECT_FALSE(files.Exists(kPath));
  }
}

TEST_F(ImageCreateTest, NeverOverwritesAnExistingFile) {
  const std::vector<uint8_t> precious = {1, 2, 3};
  files.AddFile(kPath, precious);
  EXPECT_EQ(Run({"new.img", "720"}), 65529);
  EXPECT_EQ(console.errors, std::string("Die Datei ") + kPath + " existiert bereits.\n");
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(files.Content(kPath), precious);
  // No open at all: the refusal comes from the existence check, before the create is tried.
  EXPECT_EQ(files.opens, 0u);
}

TEST_F(ImageCreateTest, FileThatAppearsAfterTheCheckIsNotOverwrittenEither) {
  LateFileSystem late;
  const std::vector<uint8_t> precious = {4, 5, 6};
  late.AddFile(kPath, precious);
  // The check is passed here, so it is the create that must fail on an existing file, with the
  // same code and message as the check gives.
  EXPECT_EQ(Run({"new.img"}, late), 65529);
  EXPECT_EQ(console.errors, std::string("Die Datei ") + kPath + " existiert bereits.\n");
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(late.Content(kPath), precious);
  EXPECT_EQ(late.writes, 0u);
  EXPECT_EQ(late.OpenHandles(), 0);
}

TEST_F(ImageCreateTest, NameThatCannotBeCreatedEndsWithItsCode) {
  files.AddDirectory("/fake/dir");
  // A folder under that name is not answered with "existiert bereits" and 65529; the failed create
  // supplies the code, 5 here and 3 for a missing parent folder.
  EXPECT_EQ(Run({"dir"}), 5);
  EXPECT_EQ(console.errors, "\nZugriff auf Datei /fake/dir verweigert\n\n");

  console.errors.clear();
  EXPECT_EQ(Run({"missing/new.img"}), 3);
  EXPECT_EQ(console.errors, "\nPfad /fake/missing/new.img nicht gefunden\n\n");
  EXPECT_EQ(console.output, "");
}

TEST_F(ImageCreateTest, FullDiskKeepsThePartialImageAndSaysSo) {
  // While the image is made, and at the write-back once it is made.
  for (int64_t room : {int64_t{100000}, int64_t{737280}}) {
    SCOPED_TRACE(room);
    files.Delete(kPath);
    console.errors.clear();
    files.free_space = room;
    EXPECT_EQ(Run({"new.img", "720"}), 65531);  // -5
    EXPECT_EQ(console.errors, std::string("Der Diskettenabzug ") + kPath +
                                  " ist unvollständig; die Datei bleibt so erhalten.\n" +
                                  "\nFehler beim Schreiben in den Diskettenabzug " + kPath +
                                  "\n\n");
    // With room for 100000 bytes the file stops there; with room for exactly 737280 it has its
    // full length and is still reported as incomplete, because the write-back fails.
    EXPECT_EQ(files.Content(kPath).size(), std::min<size_t>(static_cast<size_t>(room), 737280));
    EXPECT_EQ(files.OpenHandles(), 0);
  }
}

TEST_F(ImageCreateTest, RefusedWriteEndsWithTheSystemsCode) {
  // The third write fails with code 29, after the 512 bytes of the boot sector and the 2560 of the
  // first FAT copy; these 3072 bytes are what remains.
  files.fail_write = {3, 29};  // the second FAT copy
  EXPECT_EQ(Run({"new.img", "720"}), 29);
  EXPECT_NE(console.errors.find(" ist unvollständig; die Datei bleibt so erhalten.\n"),
            std::string::npos);
  EXPECT_EQ(files.Content(kPath).size(), 512u + 2560u);
}

}  // namespace
}  // namespace trax::testing
