#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/fake_file_system.h"
#include "support/rescue_fixture.h"
#include "text/json.h"

namespace trax::testing {
namespace {

constexpr uint16_t kExitWrongDisk = 152;

// Disk n of a box: the fixture's 720 KB disk with its own OEM name, so
// every disk's sector 0 and checksum differ.
Bytes BoxDisk(int n) {
  Bytes disk = DiskFor(Floppy720());
  disk[3] = static_cast<uint8_t>('0' + n);
  return disk;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// traximg in-process with a box folder "box": each input line first puts
// the next disk of `tray` into drive A, as the operator does before ENTER.
struct Ingest : TraximgOnDrive {
  Ingest() {
    console.before_line = [this](const std::string&) {
      if (next < tray.size()) drives.disk.bytes = tray[next++];
    };
  }
  int Box(std::vector<std::string> lines, std::vector<std::string> options = {}) {
    console.input.assign(lines.begin(), lines.end());
    std::vector<std::string> arguments = {"ingest"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"A:", "box"});
    return Run(arguments);
  }
  std::vector<json::Value> Catalogue() const {
    std::optional<std::vector<json::Value>> lines =
        json::ParseLines(Text(files.Content("box/catalogue.jsonl")));
    EXPECT_TRUE(lines) << Text(files.Content("box/catalogue.jsonl"));
    return lines ? *lines : std::vector<json::Value>{};
  }
  json::Value Sidecar(const std::string& name) const {
    std::optional<json::Value> v = json::Parse(Text(files.Content(name)));
    EXPECT_TRUE(v) << name;
    return v ? *v : json::Value();
  }
  std::vector<Bytes> tray;
  size_t next = 0;
};

std::vector<uint64_t> Numbers(const json::Value& array) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < array.Size(); ++i) out.push_back(*array[i].Unsigned());
  return out;
}

TEST(IngestTest, DisksSwappedBetweenLinesEachGetImageMapSidecarAndOneCatalogueLine) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(2), BoxDisk(1)};
  t.drives.disk.bad_sectors = {{100, -1}};
  // Every disk has sector 100 bad (one drive, one list): all three have an
  // unread sector, so the box ends with 100.
  EXPECT_EQ(t.Box({"", "", ""}, {"--note", "Kasten 7"}), kExitUnreadable) << t.console.errors;
  const std::vector<json::Value> lines = t.Catalogue();
  ASSERT_EQ(lines.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string stem = "box/box-000" + std::to_string(n);
    const json::Value& line = lines[static_cast<size_t>(n - 1)];
    // The catalogue line is the sidecar, whole.
    EXPECT_EQ(line, t.Sidecar(stem + ".json"));
    EXPECT_EQ(line["disk"]["number"].Integer(), n);
    EXPECT_EQ(t.files.Content(stem + ".img"), Expected(t.tray[static_cast<size_t>(n - 1)], {100}));
    EXPECT_TRUE(t.files.Exists(stem + ".img.map"));
    EXPECT_EQ(Numbers(line["rescue"]["unread"]), std::vector<uint64_t>{100});
    EXPECT_EQ(line["rescue"]["sectors_read"].Integer(), 1439);
    EXPECT_EQ(line["rescue"]["retries"].Integer(), 7);
    EXPECT_EQ(line["disk"]["bytes"].Integer(), 737280);
    EXPECT_EQ(line["disk"]["geometry"]["sectors_per_track"].Integer(), 9);
    EXPECT_EQ(line["disk"]["geometry"]["cylinders"].Integer(), 80);
    EXPECT_EQ(line["note"].String(), "Kasten 7");
    EXPECT_EQ(line["started"].String(), "2026-12-26T12:34:56Z");
    EXPECT_EQ(line["second_read"], json::Value());
    EXPECT_EQ(line["damage"]["sectors"]["unread"].Integer(), 1);
    EXPECT_EQ(line["damage"]["map"].String(), "/fake/" + stem + ".img.map");
    EXPECT_EQ(line["command_line"],
              json::Value::Array({"traximg", "ingest", "--note", "Kasten 7", "A:", "box"}));
  }
  EXPECT_EQ(lines[0]["duplicate_of"], json::Value());
  EXPECT_EQ(lines[1]["duplicate_of"], json::Value());
  EXPECT_EQ(lines[2]["duplicate_of"].Integer(), 1);
  EXPECT_NE(lines[0]["disk"]["sha256"], lines[1]["disk"]["sha256"]);
  const std::string sha = *lines[2]["disk"]["sha256"].String();
  EXPECT_NE(t.console.output.find("Diskette 0003, ohne Namen: 1 Sektor unlesbar, 0 Dateien "
                                  "beschädigt, SHA-256 " +
                                  sha.substr(0, 12) + ", gleich Diskette 0001\n"),
            std::string::npos)
      << t.console.output;
  // End of input ended the box: four lines asked for, three disks.
  EXPECT_EQ(t.console.lines_read, 4);
}

TEST(IngestTest, OnATerminalEnterReadsSSkipsAForgottenDiskAndQEnds) {
  Ingest t;
  t.console.input_terminal = true;
  // The second line finds the first disk still in the drive: "s" skips it,
  // and number 2 goes to the disk put in next.
  t.tray = {BoxDisk(1), BoxDisk(1), BoxDisk(2)};
  EXPECT_EQ(t.Box({"", "", "s", "", "q"}), 0) << t.console.errors;
  const std::vector<json::Value> lines = t.Catalogue();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(t.files.Content("box/box-0002.img"), t.tray[2]);
  EXPECT_FALSE(t.files.Exists("box/box-0003.img"));
  const std::string& out = t.console.output;
  EXPECT_NE(out.find("Diskette 0001 einlegen; ENTER liest sie, q beendet den Kasten: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Sektor 0 dieser Diskette gleicht dem der Diskette 0001: wurde sie "
                     "gewechselt? ENTER liest sie trotzdem, s überspringt sie: "),
            std::string::npos)
      << out;
}

TEST(IngestTest, WithoutATerminalAForgottenDiskIsImagedAndTold) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(1)};
  EXPECT_EQ(t.Box({"", ""}), 0);
  EXPECT_NE(t.console.output.find("wurde sie gewechselt? Sie wird trotzdem gelesen.\n"),
            std::string::npos);
  EXPECT_EQ(t.Catalogue().at(1)["duplicate_of"].Integer(), 1);
}

TEST(IngestTest, AnEmptyDriveIsWaitedFor) {
  Ingest t;
  t.tray = {BoxDisk(1)};
  t.console.before_line = [&t](const std::string&) { t.drives.disk.present = false; };
  // The disk goes in while the box waits.
  int looks = 0;
  t.drives.before_probe = [&] {
    if (++looks == 4) {
      t.drives.disk.present = true;
      t.drives.disk.bytes = t.tray[0];
    }
  };
  EXPECT_EQ(t.Box({""}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("box/box-0001.img"), t.tray[0]);
  EXPECT_GE(t.clock.paused_ms, 1000u);
  EXPECT_NE(t.console.output.find("Warte auf eine Diskette in Laufwerk A: ...\n"),
            std::string::npos);
}

TEST(IngestTest, ADiskThatCannotBeRescuedGetsItsErrorAndTheBoxGoesOn) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(2)};
  t.console.before_line = [&t](const std::string&) {
    t.drives.disk.bytes = t.tray[t.next];
    // The first disk's boot sector is bad for good; there is no --size.
    t.drives.disk.bad_sectors =
        t.next++ == 0 ? std::map<size_t, int>{{0, -1}} : std::map<size_t, int>{};
  };
  EXPECT_EQ(t.Box({"", ""}), kExitUnreadable);
  const std::vector<json::Value> lines = t.Catalogue();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(t.files.Exists("box/box-0001.img"));
  EXPECT_EQ(lines[0]["error"],
            json::Value::Object({{"code", 100},
                                 {"status", 100},
                                 {"message", "Der Bootsektor ist nicht lesbar auf Laufwerk A:"}}));
  EXPECT_EQ(lines[0]["disk"]["sha256"], json::Value());
  EXPECT_EQ(lines[0]["rescue"], json::Value());
  EXPECT_EQ(lines[0]["damage"], json::Value());
  EXPECT_FALSE(lines[1].Has("error"));
  EXPECT_EQ(t.files.Content("box/box-0002.img"), t.tray[1]);
}

TEST(IngestTest, AFullFolderEndsTheBoxAndARunAgainFinishesTheDisk) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(2)};
  t.files.free_space = 300000;  // the image of the first disk does not fit
  EXPECT_EQ(t.Box({"", ""}), 65531) << t.console.errors;  // -5, the image's write failure
  EXPECT_FALSE(t.files.Exists("box/box-0001.json"));
  EXPECT_EQ(Text(t.files.Content("box/catalogue.jsonl")), "");
  // Room again: the disk still in the drive is continued first, without a
  // line, then the next line brings disk 2.
  t.files.free_space = INT64_MAX;
  EXPECT_EQ(t.Box({""}), 0) << t.console.errors;
  EXPECT_EQ(t.files.Content("box/box-0001.img"), t.tray[0]);
  EXPECT_EQ(t.files.Content("box/box-0002.img"), t.tray[1]);
  EXPECT_EQ(t.Catalogue().size(), 2u);
}

TEST(IngestTest, WrongCommandLinesAndFoldersOfTheOtherKindAreRefusedBeforeAnyDisk) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a prefix with a slash", {"ingest", "--prefix", "a/b", "A:", "box"}},
      {"no folder", {"ingest", "A:"}},
      {"no drive", {"ingest", "box.img", "box"}},
      {"retries 0", {"ingest", "--retries", "0", "A:", "box"}},
      {"a size not in the table", {"ingest", "--size", "700", "A:", "box"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ingest t;
    EXPECT_EQ(t.Run(c.arguments), kExitWrongCommandLine);
    EXPECT_FALSE(t.files.Exists("box/catalogue.jsonl"));
    EXPECT_TRUE(t.drives.disk.transfers.empty());
  }
  // A folder is a bag from its first disk on, or never.
  for (bool first_as_bag : {false, true}) {
    SCOPED_TRACE(first_as_bag);
    Ingest t;
    t.tray = {BoxDisk(1)};
    const std::vector<std::string> bag = {"--bagit"}, none = {};
    ASSERT_EQ(t.Box({""}, first_as_bag ? bag : none), 0);
    const Bytes catalogue = t.files.Content("box/catalogue.jsonl");
    t.drives.disk.transfers.clear();
    EXPECT_EQ(t.Box({""}, first_as_bag ? none : bag), kExitWrongCommandLine);
    EXPECT_TRUE(t.drives.disk.transfers.empty());
    EXPECT_EQ(t.files.Content("box/catalogue.jsonl"), catalogue);
  }
}

TEST(IngestTest, ThePrefixIsTheFolderNameOrTheOneGiven) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(2)};
  t.files.AddDirectory("archiv");
  t.console.input = {""};
  ASSERT_EQ(t.Run({"ingest", "A:", "archiv/Kasten 12/"}), 0) << t.console.errors;
  EXPECT_TRUE(t.files.Exists("archiv/Kasten 12/Kasten 12-0001.img"));
  t.console.input = {""};
  ASSERT_EQ(t.Run({"ingest", "--prefix", "K12", "A:", "archiv/Kasten 12"}), 0);
  EXPECT_TRUE(t.files.Exists("archiv/Kasten 12/K12-0001.img"));
}

// Disks of another prefix in the same folder are disks of their own: a
// line their run could not write is written from their sidecar, though a
// disk of that number is listed already.
TEST(IngestTest, ALineMissingForADiskOfAnotherPrefixIsWrittenAgain) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(2)};
  ASSERT_EQ(t.Box({""}), 0);
  const std::string first = Text(t.files.Content("box/catalogue.jsonl"));
  ASSERT_EQ(t.Box({""}, {"--prefix", "B"}), 0);
  const std::string both = Text(t.files.Content("box/catalogue.jsonl"));
  // A kill after B-0001.json and before its line.
  t.files.AddFile("box/catalogue.jsonl", Bytes(first.begin(), first.end()));
  EXPECT_EQ(t.Box({}, {"--prefix", "B"}), 0);
  EXPECT_EQ(Text(t.files.Content("box/catalogue.jsonl")), both);
  EXPECT_EQ(t.Catalogue().at(1)["disk"]["name"].String(), "B-0001");
}

TEST(IngestTest, ATornLastCatalogueLineIsDroppedAndWrittenAgainFromItsSidecar) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(2)};
  ASSERT_EQ(t.Box({"", ""}), 0);
  const std::string whole = Text(t.files.Content("box/catalogue.jsonl"));
  // A kill in the middle of the second line.
  t.files.AddFile("box/catalogue.jsonl",
                  Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() - 40)));
  EXPECT_EQ(t.Box({}), 0);
  EXPECT_EQ(Text(t.files.Content("box/catalogue.jsonl")), whole);
}

TEST(IngestTest, AnInterruptedDiskIsContinuedOnlyWhenItIsTheDiskInTheDrive) {
  Ingest t;
  t.tray = {BoxDisk(1), BoxDisk(2)};
  t.drives.disk.interrupt_at = 60;  // Ctrl-C in the middle of disk 1
  ASSERT_EQ(t.Box({""}), 255);
  ASSERT_TRUE(t.files.Exists("box/box-0001.img.map"));
  t.drives.disk.interrupt_at = 0;
  const Bytes image = t.files.Content("box/box-0001.img");
  const Bytes map = t.files.Content("box/box-0001.img.map");

  // Disk 2 is in the drive already: nothing written, and without a
  // terminal the box ends.
  t.drives.disk.bytes = t.tray[1];
  const int lines_before = t.console.lines_read;
  EXPECT_EQ(t.Box({""}), kExitWrongDisk);
  EXPECT_NE(t.console.errors.find("Im Laufwerk A: liegt nicht Diskette 0001"), std::string::npos)
      << t.console.errors;
  EXPECT_EQ(t.files.Content("box/box-0001.img"), image);
  EXPECT_EQ(t.files.Content("box/box-0001.img.map"), map);
  EXPECT_EQ(t.console.lines_read, lines_before);

  // On a terminal the operator is asked again until disk 1 is back: the
  // first ENTER still finds disk 2, the second disk 1; then disk 2 and q.
  t.console.input_terminal = true;
  const std::vector<size_t> put_in = {1, 0, 1};
  size_t line = 0;
  t.console.before_line = [&](const std::string&) {
    if (line < put_in.size()) t.drives.disk.bytes = t.tray[put_in[line]];
    ++line;
  };
  EXPECT_EQ(t.Box({"", "", "", "q"}), 0) << t.console.errors;
  EXPECT_EQ(line, 4u);
  EXPECT_EQ(t.files.Content("box/box-0001.img"), t.tray[0]);
  EXPECT_EQ(t.files.Content("box/box-0002.img"), t.tray[1]);
  EXPECT_EQ(t.Catalogue().size(), 2u);
}

// The disk in the drive gives other bytes for sector 50 from its second
// read on, as a weak sector does.
TEST(IngestTest, TheSecondReadListsSectorsThatReadDifferentlyAndKeepsTheFirstRead) {
  Ingest t;
  t.tray = {BoxDisk(1)};
  t.drives.disk.bad_sectors = {{60, 1}, {70, -1}};  // 60 reads on retry, 70 never
  int reads_of_50 = 0;
  t.drives.disk.after_read = [&](uint8_t* buffer, size_t first, size_t count) {
    if (first <= 50 && 50 < first + count && ++reads_of_50 > 1) buffer[(50 - first) * 512] ^= 1;
  };
  EXPECT_EQ(t.Box({""}, {"--second-read"}), kExitUnreadable);
  const json::Value line = t.Catalogue().at(0);
  EXPECT_EQ(Numbers(line["second_read"]["unstable"]), std::vector<uint64_t>{50});
  EXPECT_EQ(t.files.Content("box/box-0001.img"), Expected(t.tray[0], {70}));
  EXPECT_NE(t.console.output.find("1 Sektor unlesbar, 1 instabil"), std::string::npos);
}

// traximg in-process on a file system of the test's (one that counts or
// kills), each input line putting the next disk of `tray` into drive A.
template <typename Files>
struct BoxOn {
  BoxOn() {
    console.before_line = [this](const std::string&) {
      if (next < tray.size()) drives.disk.bytes = tray[next++];
    };
  }
  int Run(bool bag) {
    std::vector<std::string> arguments = {"ingest"};
    if (bag) arguments.push_back("--bagit");
    arguments.insert(arguments.end(), {"A:", "box"});
    try {
      TraximgEntry(platform, arguments);
    } catch (const ProgramEnd& end) {
      return end.exit_value;
    }
    return -1;
  }
  std::vector<Bytes> tray = {BoxDisk(1), BoxDisk(2), BoxDisk(3)};
  size_t next = 0;
  Files files;
  FakeConsole console;
  FakeClock clock;
  HeapArena heap{HeapArena::kProgramArenaBytes};
  OneDrive drives;
  Platform platform{files, console, clock, heap, drives};
};

// The bag's manifest keeps the lines of earlier disks: their images are not
// read again after a later disk, and a label's control bytes never reach
// the terminal.
class ReadCountingFiles : public FakeFileSystem {
 public:
  OpenResult Open(const std::string& name, uint16_t open_code) override {
    const OpenResult opened = FakeFileSystem::Open(name, open_code);
    if (opened.handle >= 0) names_[opened.handle] = FullPath(name);
    return opened;
  }
  IoResult Read(int handle, void* buf, uint32_t count) override {
    const IoResult done = FakeFileSystem::Read(handle, buf, count);
    bytes_read[names_[handle]] += done.count;
    return done;
  }
  std::map<std::string, uint64_t> bytes_read;

 private:
  std::map<int, std::string> names_;
};

TEST(IngestTest, ABagHashesOnlyTheNewDisksFilesAndLabelsReachTheScreenHarmless) {
  BoxOn<ReadCountingFiles> t;
  // A label with an escape sequence in the third disk's parameter block.
  const std::string label = "\x1b[2JEVIL   ";  // 11 bytes, blank-padded
  t.tray[2][38] = 0x29;
  std::copy(label.begin(), label.end(), t.tray[2].begin() + 43);
  for (int disk = 1; disk <= 2; ++disk) {
    t.console.input = {""};
    ASSERT_EQ(t.Run(true), 0);
  }
  ReadCountingFiles& files = t.files;
  files.bytes_read.clear();
  t.console.input = {""};
  ASSERT_EQ(t.Run(true), 0) << t.console.errors;
  EXPECT_EQ(files.bytes_read["/fake/box/data/box-0001.img"], 0u);
  EXPECT_EQ(files.bytes_read["/fake/box/data/box-0001.json"], 0u);
  EXPECT_EQ(files.bytes_read["/fake/box/data/box-0002.img"], 512u);  // its sector 0, to compare
  EXPECT_GE(files.bytes_read["/fake/box/data/box-0003.img"], 737280u);
  const std::string manifest = Text(files.Content("box/manifest-sha256.txt"));
  EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 9) << manifest;
  EXPECT_EQ(t.console.output.find('\x1b'), std::string::npos);
  EXPECT_NE(t.console.output.find("Diskette 0003 \"?[2JEVIL\""), std::string::npos)
      << t.console.output;
}

// A kill after any step on the folder (a write, a rename, a sync, a new
// folder): the same command again ends the box with every disk once.
class KilledFiles : public FakeFileSystem {
 public:
  OpenResult Open(const std::string& name, uint16_t open_code) override {
    const OpenResult opened = FakeFileSystem::Open(name, open_code);
    if (opened.handle >= 0) names_[opened.handle] = name;
    return opened;
  }
  uint16_t MakeDirectory(const std::string& name) override {
    Step(name);
    return FakeFileSystem::MakeDirectory(name);
  }
  IoResult Write(int handle, const void* buf, uint32_t count) override {
    Step(names_[handle]);
    return FakeFileSystem::Write(handle, buf, count);
  }
  uint16_t Sync(int handle) override {
    Step(names_[handle]);
    return FakeFileSystem::Sync(handle);
  }
  uint16_t Rename(const std::string& from, const std::string& to, bool durable) override {
    Step(to);
    return FakeFileSystem::Rename(from, to, durable);
  }
  uint16_t Delete(const std::string& name) override {
    Step(name);
    return FakeFileSystem::Delete(name);
  }
  int steps = 0;
  int kill_at = 0;  // 0: never
  // The steps on the ingest's own files (not a rescue's image or map).
  std::set<int> own_steps;

 private:
  void Step(const std::string& name) {
    ++steps;
    if (!name.ends_with(".img") && !name.ends_with(".map") && !name.ends_with(".map.new")) {
      own_steps.insert(steps);
    }
    if (steps == kill_at) throw ProgramEnd{255};
  }
  std::map<int, std::string> names_;
};

TEST(IngestTest, KilledAfterAnyStepTheBoxEndsWithEveryDiskOnce) {
  for (bool bag : {false, true}) {
    SCOPED_TRACE(bag ? "bag" : "folder");
    const std::string payload = bag ? "box/data/" : "box/";
    std::set<int> kill_points;
    {
      BoxOn<KilledFiles> whole;
      whole.console.input = {"", "", ""};
      ASSERT_EQ(whole.Run(bag), 0);
      // Every step on the ingest's own files; of a rescue's steps, which
      // rescue's own tests kill at, every 50th and those next to the ingest's.
      for (int step = 1; step <= whole.files.steps; ++step) {
        const bool own = whole.files.own_steps.count(step) != 0;
        if (own || step % 50 == 0) kill_points.insert(step);
        if (own && step > 1) kill_points.insert(step - 1);
        if (own && step < whole.files.steps) kill_points.insert(step + 1);
      }
    }
    for (int kill_at : kill_points) {
      BoxOn<KilledFiles> t;
      t.files.kill_at = kill_at;
      t.console.input = {"", "", ""};
      ASSERT_EQ(t.Run(bag), 255);
      // Again, the disk last put in still in the drive: a disk begun (its
      // map there) is continued without a line; every later one gets its
      // line.
      size_t finished = 0;
      while (finished < 3 &&
             t.files.Exists(payload + "box-000" + std::to_string(finished + 1) + ".json")) {
        ++finished;
      }
      const bool begun =
          t.files.Exists(payload + "box-000" + std::to_string(finished + 1) + ".img.map");
      t.next = finished + (begun ? 1 : 0);
      if (begun) {
        ASSERT_EQ(t.drives.disk.bytes, t.tray[finished]) << kill_at;
      }
      t.files.kill_at = 0;
      t.console.input.assign(t.tray.size() - t.next, "");
      ASSERT_EQ(t.Run(bag), 0) << "killed at step " << kill_at << "\n" << t.console.errors;
      const std::optional<std::vector<json::Value>> lines =
          json::ParseLines(Text(t.files.Content("box/catalogue.jsonl")));
      ASSERT_TRUE(lines) << kill_at;
      ASSERT_EQ(lines->size(), 3u) << "killed at step " << kill_at;
      for (size_t n = 1; n <= 3; ++n) {
        ASSERT_EQ((*lines)[n - 1]["disk"]["number"].Integer(), static_cast<int64_t>(n)) << kill_at;
        const std::string stem = payload + "box-000" + std::to_string(n);
        ASSERT_EQ(t.files.Content(stem + ".img"), t.tray[n - 1]) << kill_at;
        ASSERT_EQ(Text(t.files.Content(stem + ".json")), (*lines)[n - 1].Line() + "\n");
      }
      // Nothing else: no fourth disk, nothing a kill left half-written.
      std::vector<std::string> names, top;
      ASSERT_EQ(t.files.ListFolder(bag ? "box/data" : "box", names), 0);
      ASSERT_EQ(t.files.ListFolder("box", top), 0);
      std::set<std::string> want;
      for (const char* n : {"1", "2", "3"}) {
        for (const char* end : {".img", ".img.map", ".json"}) {
          want.insert(std::string("box-000") + n + end);
        }
      }
      const std::set<std::string> want_top =
          bag ? std::set<std::string>{"bagit.txt",           "bag-info.txt",
                                      "manifest-sha256.txt", "tagmanifest-sha256.txt",
                                      "catalogue.jsonl",     "data"}
              : std::set<std::string>{};
      if (!bag) want.insert("catalogue.jsonl");
      ASSERT_EQ(std::set<std::string>(names.begin(), names.end()), want) << kill_at;
      if (bag) {
        ASSERT_EQ(std::set<std::string>(top.begin(), top.end()), want_top) << kill_at;
      }
      if (bag) {
        // Nine payload files, each listed once.
        const std::string manifest = Text(t.files.Content("box/manifest-sha256.txt"));
        ASSERT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 9) << manifest;
        ASSERT_NE(Text(t.files.Content("box/bag-info.txt")).find("Payload-Oxum: "),
                  std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace trax::testing
