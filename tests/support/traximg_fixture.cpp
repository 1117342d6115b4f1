/*
 * Runs traximg in-process on fakes and supplies the sample disk, the expected root listing and
 * small helpers for taking its output apart. The sample disk and the listing belong together: a
 * change to an entry's name, attributes, size or stamp needs the same change in the listing text.
 * The parsing helpers report a bad line as a test failure and still return a value, so one broken
 * line does not stop a test.
 */
#include "support/traximg_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/image_fixture.h"
#include "util/le.h"
#include "util/program_end.h"

namespace trax::testing {

using Bytes = std::vector<uint8_t>;

FileSystem::OpenResult RecordingFileSystem::Open(const std::string& name, uint16_t open_code) {
  // Recorded before the call is passed on, so an open that fails is kept too. The list grows over
  // several runs on the same fixture.
  opened.push_back({name, open_code});
  return FakeFileSystem::Open(name, open_code);
}

int Traximg::Run(const std::vector<std::string>& arguments) {
  try {
    TraximgEntry(platform, arguments);
  } catch (const ProgramEnd& end) {
    return end.exit_value;
  }
  return -1;
}

namespace {

// The array reference accepts only literals of exactly 11 characters plus the terminator, so a
// name not padded to 8+3 does not compile. Entry bytes not set here keep what the disk already
// held.
void PutEntry(Bytes& disk, size_t index, const char (&name)[12], uint8_t attributes, uint16_t time,
              uint16_t date, uint32_t size) {
  uint8_t* e = disk.data() + RootDirAt(Floppy720()) + index * 32;
  std::memcpy(e, name, 11);
  e[11] = attributes;
  StoreLe16(e + 22, time);
  StoreLe16(e + 24, date);
  StoreLe32(e + 28, size);
}

}  // namespace

// A 720 KB disk whose root directory holds a few entries of every kind.
Bytes DiskWithEntries() {
  Bytes disk = DiskFor(Floppy720());
  // Clearing all 112 entries of 32 bytes gives entry 8, which is not filled below, a first byte of
  // 0: the end of the directory.
  std::fill_n(disk.begin() + RootDirAt(Floppy720()), 112 * 32, 0);
  // Years count from 1980, so 14 is 1994; in the time below, seconds count in steps of two, so 5
  // is 10 seconds.
  const uint16_t date = (14 << 9) | (5 << 5) | 31;  // 31.05.1994
  const uint16_t time = (6 << 11) | (22 << 5) | 5;  // 06:22:10
  PutEntry(disk, 0, "ARCHIV 1994", 0x08, time, date, 0);
  PutEntry(disk, 1, "IO      SYS", 0x07, time, date, 40774);
  PutEntry(disk, 2, "\xE5OLD    TXT", 0x20, time, date, 5);  // deleted
  PutEntry(disk, 3, "Ax\0\0\0\0\0\0\0\0\0", 0x0F, 0, 0, 0);  // piece of a long name
  PutEntry(disk, 4, "M\x9ALLER  TXT", 0x20, time, date, 1234567);
  // A first byte of 0x05 stands for a real 0xE5, which would otherwise mark the entry deleted. The
  // listing therefore shows σ, the code page 437 character of 0xE5.
  PutEntry(disk, 5, "\x05STER   BAT", 0x21, 0, (46 << 9) | (12 << 5) | 24, 12);
  PutEntry(disk, 6, "DOCS       ", 0x10, (23 << 11) | (59 << 5) | 29, date, 0);
  PutEntry(disk, 7, "ESC\x1B[2J    ", 0x20, 0, date, 1);
  PutEntry(disk, 9, "NACHENDE   ", 0x20, 0, date, 1);  // after the end marker at 8
  return disk;
}

// Six entries count as used: 0, 1, 4, 5, 6 and 7. The escape byte in entry 7 appears as a question
// mark. The extern declaration in the header gives this const array external linkage.
const char kRootListing[] =
    "Stammverzeichnis:   112 Einträge, davon 6 belegt\n"
    "   Name         Attrib     Größe  Datum       Zeit\n"
    "   ARCHIV 1994  ---V--         0  31.05.1994  06:22:10\n"
    "   IO.SYS       RHS---     40774  31.05.1994  06:22:10\n"
    "   MÜLLER.TXT   -----A   1234567  31.05.1994  06:22:10\n"
    "   σSTER.BAT    R----A        12  24.12.2026  00:00:00\n"
    "   DOCS         ----D-         0  31.05.1994  23:59:58\n"
    "   ESC?[2J      -----A         1  31.05.1994  00:00:00\n";

ContentChecksums SumsOf(const Bytes& disk) {
  ContentHasher hasher;
  hasher.Update(disk.data(), disk.size());
  return hasher.Finish();
}

json::Value JsonOf(const std::string& line) {
  const std::optional<json::Value> value = json::Parse(line);
  EXPECT_TRUE(value) << line;
  return value ? *value : json::Value();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // Without a final line end, end is npos and the length is huge; substr cuts it to what is
    // left. "a\nb" and "a\nb\n" both give two lines, and empty text gives none.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace trax::testing
