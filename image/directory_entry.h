#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trax {

// The 32-byte entries of a FAT directory: 8.3 entries and the pieces of
// VFAT long names that stand in front of them.
inline constexpr size_t kDirectoryEntryBytes = 32;

// Offsets in an entry.
inline constexpr int kEntryName = 0;  // 8 bytes, blank-padded
inline constexpr int kEntryNameBytes = 8;
inline constexpr int kEntryExtension = 8;  // 3 bytes, blank-padded
inline constexpr int kEntryExtensionBytes = 3;
inline constexpr int kEntryAttributes = 11;
inline constexpr int kEntryCaseFlags = 12;  // lower-case flags of Windows NT and Linux
inline constexpr int kEntryTime = 22;       // 16 bits, last written
inline constexpr int kEntryDate = 24;       // 16 bits, last written
inline constexpr int kEntryFirstCluster = 26;
inline constexpr int kEntrySize = 28;  // 32 bits

// First bytes of a name with a meaning of their own.
inline constexpr uint8_t kEntryEnd = 0x00;      // this entry and all after it are unused
inline constexpr uint8_t kEntryDeleted = 0xE5;  // a free entry
inline constexpr uint8_t kEntryE5 = 0x05;       // a name that begins with byte 0xE5

// Attributes.
inline constexpr uint8_t kAttributeReadOnly = 0x01;
inline constexpr uint8_t kAttributeHidden = 0x02;
inline constexpr uint8_t kAttributeSystem = 0x04;
inline constexpr uint8_t kAttributeVolumeLabel = 0x08;
inline constexpr uint8_t kAttributeDirectory = 0x10;
inline constexpr uint8_t kAttributeArchive = 0x20;
inline constexpr uint8_t kAttributesLongNamePart = 0x0F;  // exactly these four

// Case flags: the stored upper-case name or extension is shown in lower case.
inline constexpr uint8_t kCaseLowerName = 0x08;
inline constexpr uint8_t kCaseLowerExtension = 0x10;

struct DirectoryEntry {
  uint8_t name[11] = {};  // name and extension as stored, code page 437
  uint8_t attributes = 0;
  uint8_t case_flags = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint16_t first_cluster = 0;
  uint32_t size = 0;

  bool IsEnd() const { return name[0] == kEntryEnd; }
  bool IsDeleted() const { return name[0] == kEntryDeleted; }
  bool IsLongNamePart() const { return attributes == kAttributesLongNamePart; }
  bool IsVolumeLabel() const { return !IsLongNamePart() && (attributes & kAttributeVolumeLabel); }
  bool IsDirectory() const { return !IsLongNamePart() && (attributes & kAttributeDirectory); }
  // "." and "..", a subdirectory's links to itself and its parent.
  bool IsDotEntry() const { return name[0] == '.'; }
  // A file or directory in use: not the end, free, a long name's piece nor a label.
  bool IsInUse() const { return !IsEnd() && !IsDeleted() && !IsLongNamePart() && !IsVolumeLabel(); }
};

DirectoryEntry ReadDirectoryEntry(const uint8_t* bytes);
// All 32 bytes; those the record does not hold (creation and access times) are 0.
void WriteDirectoryEntry(const DirectoryEntry& entry, uint8_t* bytes);

// The 8.3 name as stored, in code page 437: name and extension without their
// padding blanks, joined by "." when there is an extension; a first byte
// 0x05 stands for 0xE5. A volume label is its 11 characters, trailing
// blanks dropped.
std::string StoredShortName(const DirectoryEntry& entry);

// The 8.3 name as Linux and Windows show it: the stored name with the case
// flags honoured (the name, the extension or both in lower case; letters of
// code page 437 that have a lower-case form in it too).
std::string ShownShortName(const DirectoryEntry& entry);

// The checksum of an 8.3 name that each piece of its long name carries.
uint8_t ShortNameChecksum(const uint8_t name[11]);

// Gathers the pieces of a long name as a directory lists them (the last
// piece first, each with its number and the short name's checksum) and
// hands the name to the 8.3 entry they stand for. Pieces out of order, of
// another checksum or cut off by anything else are dropped, as the systems
// that write long names drop them.
class LongNameReader {
 public:
  // Feeds an entry in directory order. For an 8.3 entry in use, answers the
  // long name its pieces spell (UTF-8), or "" when there is none; for every
  // other entry "".
  std::string Feed(const DirectoryEntry& entry, const uint8_t* bytes);
  // Drops what was gathered: the entries in between could not be read.
  void Forget();

 private:
  std::vector<char16_t> units_;  // the name, 13 units a piece
  uint8_t checksum_ = 0;
  uint8_t next_ = 0;  // number of the piece expected next; 0 when none is
};

// The name a path shows for an entry: its long name when it has one, else
// ShownShortName; as UTF-8.
std::string EntryDisplayName(const DirectoryEntry& entry, const std::string& long_name);

// DOS dates count years from 1980 (bits 15-9), months (8-5) and days
// (4-0); times hours (15-11), minutes (10-5) and two-second steps (4-0).
struct DosDate {
  unsigned year;
  unsigned month;
  unsigned day;
};
struct DosTime {
  unsigned hour;
  unsigned minute;
  unsigned second;
};
constexpr DosDate DecodeDosDate(uint16_t d) {
  const unsigned v = d;
  return {1980u + (v >> 9), (v >> 5) & 15u, v & 31u};
}
constexpr DosTime DecodeDosTime(uint16_t t) {
  const unsigned v = t;
  return {v >> 11, (v >> 5) & 63u, (v & 31u) * 2};
}
// Years outside 1980 to 2107 and fields too large for their bits are cut to
// their bits; an odd second is rounded down, as DOS stores it.
constexpr uint16_t EncodeDosDate(const DosDate& d) {
  return static_cast<uint16_t>(((d.year - 1980u) & 127u) << 9 | (d.month & 15u) << 5 |
                               (d.day & 31u));
}
constexpr uint16_t EncodeDosTime(const DosTime& t) {
  return static_cast<uint16_t>((t.hour & 31u) << 11 | (t.minute & 63u) << 5 |
                               ((t.second / 2) & 31u));
}
// "2026-12-26" and "06:05:58".
std::string IsoDate(uint16_t dos_date);
std::string IsoTime(uint16_t dos_time);

}  // namespace trax
