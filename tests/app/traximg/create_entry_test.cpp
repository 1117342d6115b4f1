/*
 * Runs traximg's create command through the program's own entry point, on fakes for files,
 * console, clock, heap and drives, and checks the exit value, both output streams and the file
 * left behind. Program owns one set of fakes and turns the ProgramEnd that ends a run into a plain
 * number. Tests that need a clean start build a new Program, and image bytes pass from one to
 * another only when a test copies them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/traximg/traximg.h"
#include "platform/heap.h"
#include "support/fake_clock.h"
#include "support/fake_console.h"
#include "support/fake_disk_drives.h"
#include "support/fake_file_system.h"
#include "util/program_end.h"

namespace trax::testing {
namespace {

struct Program {
  uint16_t Run(const std::vector<std::string>& arguments) {
    try {
      TraximgEntry(platform, arguments);
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    // The entry point ends by throwing ProgramEnd, even on success with value 0, so a plain return
    // is itself a failure; the 1 merely gives the function a value.
    ADD_FAILURE() << "traximg returned";
    return 1;
  }
  FakeFileSystem files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  FakeDiskDrives drives;
  // Built from the five fakes above; members are initialized in declaration order, so this one has
  // to come after them.
  Platform platform{files, console, clock, heap, drives};
};

std::string UsageText() {
  Program help;
  help.Run({"--help"});
  // Cuts off whatever --help prints before the usage, because a usage error shows its own message
  // first and then this text; without the word in the output, substr would throw.
  return help.console.output.substr(help.console.output.find("Gebrauch:"));
}

TEST(TraximgCreateTest, CreateRowMakesAnImageThatInfoShows) {
  Program p;
  EXPECT_EQ(p.Run({"create", "new.img", "720"}), 0);
  EXPECT_EQ(p.console.output,
            "Neuer Diskettenabzug /fake/new.img: 720 KB, 80 Spuren, 2 Seiten, 9 Sektoren pro "
            "Spur.\n");
  EXPECT_EQ(p.files.Content("new.img").size(), 737280u);

  // The second program receives nothing but the bytes, so info can only report what create really
  // put into the file.
  Program q;
  q.files.AddFile("new.img", p.files.Content("new.img"));
  EXPECT_EQ(q.Run({"info", "new.img"}), 0);
  for (const char* line :
       {"Format:             Rohformat\n", "Spuren:             80\n", "Sektoren pro Spur:  9\n",
        "Stammverzeichnis:   112 Einträge, davon 1 belegt\n",
        "   IMG 2_0D     ---V--         0  22.12.2026  12:34:56\n"}) {
    EXPECT_NE(q.console.output.find(line), std::string::npos) << line << q.console.output;
  }
}

TEST(TraximgCreateTest, TheImageAndItsFolderAreSyncedBeforeTheReport) {
  Program p;
  EXPECT_EQ(p.Run({"create", "new.img", "720"}), 0);
  EXPECT_EQ(p.files.storage_log,
            (std::vector<std::string>{"sync /fake/new.img", "sync folder /fake"}));
  for (const char* failing : {"/fake/new.img", "/fake/"}) {
    SCOPED_TRACE(failing);
    Program f;
    // The value planted here comes back as the exit value, and the report stays unprinted because
    // it follows both syncs.
    f.files.fail_sync[failing] = 160;
    EXPECT_EQ(f.Run({"create", "new.img", "720"}), 160);
    EXPECT_EQ(f.console.output, "");
    EXPECT_EQ(f.console.errors,
              "Der Diskettenabzug /fake/new.img ist unvollständig; die Datei bleibt so "
              "erhalten.\n\nFehler beim Schreiben auf Peripheriegerät\n\n");
  }
}

TEST(TraximgCreateTest, SizeIsOptional) {
  Program p;
  EXPECT_EQ(p.Run({"create", "new.img"}), 0);
  EXPECT_EQ(p.files.Content("new.img").size(), 1474560u);
}

TEST(TraximgCreateTest, WrongOperandsShowTheUsage) {
  const std::string usage = UsageText();
  EXPECT_NE(usage.find("   traximg create <Abzug> [KB]\n      legt einen neuen, leeren Abzug an"),
            std::string::npos)
      << usage;
  const std::vector<std::vector<std::string>> wrong = {{"create"},
                                                       {"create", "a.img", "720", "x"},
                                                       {"create", "a.img", "720k"},
                                                       {"create", "a.img", "-1"},
                                                       {"create", "a.img", ""}};
  for (const auto& arguments : wrong) {
    Program p;
    EXPECT_EQ(p.Run(arguments), 65500);
    EXPECT_EQ(p.console.output, "");
    EXPECT_TRUE(p.console.errors.starts_with("traximg: ")) << p.console.errors;
    EXPECT_TRUE(p.console.errors.ends_with("\n" + usage)) << p.console.errors;
    EXPECT_EQ(p.files.opens, 0u);
  }
}

TEST(TraximgCreateTest, ExistingFileIsRefused) {
  Program p;
  p.files.AddFile("old.img", {7});
  EXPECT_EQ(p.Run({"create", "old.img", "1440"}), 65529);
  EXPECT_EQ(p.files.Content("old.img"), std::vector<uint8_t>{7});
}

}  // namespace
}  // namespace trax::testing
