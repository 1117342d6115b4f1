/*
 * Translates FAT directory entries between their 32 stored bytes and DirectoryEntry, and turns
 * them into names, dates and times for display. A caller reads an entry, feeds it with its raw
 * bytes to a LongNameReader in directory order, and gives the long name that comes back to
 * EntryDisplayName, which falls back to the short name. The reader carries state from one Feed to
 * the next, so skipped entries call for Forget.
 */
#include "image/directory_entry.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "text/cp437.h"
#include "util/le.h"

namespace trax {

namespace {

// Where a long name's piece keeps its 13 UTF-16 units, and what else it holds.
constexpr int kPieceNumber = 0;  // bits 0-4; 0x40 marks the last piece
constexpr int kPieceChecksum = 13;
constexpr uint8_t kPieceLast = 0x40;
constexpr uint8_t kPieceNumberMask = 0x1F;
// The units lie in three runs of 5, 6 and 2, because the attribute, case flag and checksum bytes
// (11 to 13) and the cluster field (26 and 27) keep their places as in an 8.3 entry.
constexpr int kPieceUnits[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr size_t kUnitsPerPiece = std::size(kPieceUnits);
// Bounds the buffer at 20 * 13 = 260 units, although the number field could count to 31.
constexpr uint8_t kMaxPieces = 20;  // 255 characters

// What the lower-case flags turn each byte into: A to Z, and the upper-case
// letters of code page 437 that have their lower-case form in it.
struct CasePair {
  uint8_t upper;
  uint8_t lower;
};
constexpr CasePair kCp437Lower[] = {
    {0x80, 0x87},  // Ç ç
    {0x8E, 0x84},  // Ä ä
    {0x8F, 0x86},  // Å å
    {0x90, 0x82},  // É é
    {0x92, 0x91},  // Æ æ
    {0x99, 0x94},  // Ö ö
    {0x9A, 0x81},  // Ü ü
    {0xA5, 0xA4},  // Ñ ñ
};

// Bytes without a pair in the table come back unchanged.
uint8_t LowerCp437(uint8_t b) {
  if (b >= 'A' && b <= 'Z') return static_cast<uint8_t>(b - 'A' + 'a');
  for (const CasePair& pair : kCp437Lower) {
    if (pair.upper == b) return pair.lower;
  }
  return b;
}

// Drops trailing blanks and keeps those inside; a field of blanks gives "", by which ShortName
// knows that no "." is wanted.
std::string Trimmed(const uint8_t* field, size_t size, bool lower) {
  while (size > 0 && field[size - 1] == ' ') --size;
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += static_cast<char>(lower ? LowerCp437(field[i]) : field[i]);
  }
  return out;
}

std::string ShortName(const DirectoryEntry& e, bool honour_case) {
  // A label runs through all 11 bytes, so it gets neither a "." after the eighth nor the case
  // flags.
  if (e.IsVolumeLabel()) return Trimmed(e.name, sizeof e.name, false);
  std::string name =
      Trimmed(e.name, kEntryNameBytes, honour_case && (e.case_flags & kCaseLowerName));
  // Replaced in the returned text alone: in the entry the byte stays 0x05, or IsDeleted would take
  // a file in use for a free entry.
  if (!name.empty() && static_cast<uint8_t>(name[0]) == kEntryE5) {
    name[0] = static_cast<char>(kEntryDeleted);
  }
  const std::string extension = Trimmed(e.name + kEntryExtension, kEntryExtensionBytes,
                                        honour_case && (e.case_flags & kCaseLowerExtension));
  if (!extension.empty()) name += "." + extension;
  return name;
}

std::string Utf16ToUtf8(const std::vector<char16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Each half gives 10 bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);  // an unpaired surrogate becomes U+FFFD
  }
  return out;
}

std::string Printed(const char* format, unsigned a, unsigned b, unsigned c) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

// Bytes 13 to 21 are not kept, and a long name's piece has units there. That is why Feed takes the
// raw bytes besides the entry, and why a piece does not survive being read and written back.
DirectoryEntry ReadDirectoryEntry(const uint8_t* bytes) {
  DirectoryEntry e;
  std::memcpy(e.name, bytes + kEntryName, sizeof e.name);
  e.attributes = bytes[kEntryAttributes];
  e.case_flags = bytes[kEntryCaseFlags];
  e.time = LoadLe16(bytes + kEntryTime);
  e.date = LoadLe16(bytes + kEntryDate);
  e.first_cluster = LoadLe16(bytes + kEntryFirstCluster);
  e.size = LoadLe32(bytes + kEntrySize);
  return e;
}

void WriteDirectoryEntry(const DirectoryEntry& e, uint8_t* bytes) {
  std::memset(bytes, 0, kDirectoryEntryBytes);
  std::memcpy(bytes + kEntryName, e.name, sizeof e.name);
  bytes[kEntryAttributes] = e.attributes;
  bytes[kEntryCaseFlags] = e.case_flags;
  StoreLe16(bytes + kEntryTime, e.time);
  StoreLe16(bytes + kEntryDate, e.date);
  StoreLe16(bytes + kEntryFirstCluster, e.first_cluster);
  StoreLe32(bytes + kEntrySize, e.size);
}

std::string StoredShortName(const DirectoryEntry& entry) { return ShortName(entry, false); }
std::string ShownShortName(const DirectoryEntry& entry) { return ShortName(entry, true); }

uint8_t ShortNameChecksum(const uint8_t name[11]) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    // Rotates the sum right by one bit, then adds the next byte modulo 256: after "A" it is 0x41,
    // and a blank makes it 0xA0 + 0x20 = 0xC0. The stored bytes count, padding blanks included.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  }
  return sum;
}

void LongNameReader::Forget() {
  units_.clear();
  next_ = 0;
}

std::string LongNameReader::Feed(const DirectoryEntry& entry, const uint8_t* bytes) {
  if (entry.IsEnd() || entry.IsDeleted()) {
    Forget();
    return "";
  }
  if (entry.IsLongNamePart()) {
    const uint8_t number = bytes[kPieceNumber] & kPieceNumberMask;
    const uint8_t checksum = bytes[kPieceChecksum];
    if ((bytes[kPieceNumber] & kPieceLast) != 0) {
      // The last piece begins a name, whatever was gathered before.
      Forget();
      // The name is already forgotten here, so the pieces that follow are refused until another
      // last piece comes.
      if (number == 0 || number > kMaxPieces) return "";
      // The last piece comes first and its number gives the full size, so later pieces can be put
      // in place without growing the buffer.
      units_.assign(size_t{number} * kUnitsPerPiece, 0);
      checksum_ = checksum;
    } else if (next_ == 0 || number != next_ || checksum != checksum_) {
      Forget();
      return "";
    }
    for (size_t i = 0; i < kUnitsPerPiece; ++i) {
      // Pieces are numbered from 1: piece 2 fills units 13 to 25.
      units_[(number - 1u) * kUnitsPerPiece + i] =
          static_cast<char16_t>(LoadLe16(bytes + kPieceUnits[i]));
    }
    // Piece 1 brings this to 0, which together with a filled buffer means complete; with an empty
    // buffer 0 means that nothing was begun.
    next_ = static_cast<uint8_t>(number - 1);
    return "";
  }
  // Only an 8.3 entry right after piece 1 of its own checksum owns the name.
  const bool complete = !units_.empty() && next_ == 0 && checksum_ == ShortNameChecksum(entry.name);
  std::vector<char16_t> units;
  // The units are moved out and the state cleared before any return, so a name cannot pass on to a
  // later entry.
  units.swap(units_);
  Forget();
  if (!complete || !entry.IsInUse()) return "";
  // The name ends at its first zero unit. One that fills its pieces exactly, say 13 units in one
  // piece, has no zero and is taken whole.
  size_t length = 0;
  while (length < units.size() && units[length] != 0) ++length;
  units.resize(length);
  return Utf16ToUtf8(units);
}

std::string EntryDisplayName(const DirectoryEntry& entry, const std::string& long_name) {
  // Only the short name needs converting from code page 437, as Feed answers in UTF-8 already.
  return long_name.empty() ? Cp437ToUtf8(ShownShortName(entry)) : long_name;
}

// The fields are printed unchecked, so a date of 0 gives "1980-00-00".
std::string IsoDate(uint16_t dos_date) {
  const DosDate d = DecodeDosDate(dos_date);
  return Printed("%04u-%02u-%02u", d.year, d.month, d.day);
}

std::string IsoTime(uint16_t dos_time) {
  // 0x30BD holds hour 6, minute 5 and step 29, which gives "06:05:58".
  const DosTime t = DecodeDosTime(dos_time);
  return Printed("%02u:%02u:%02u", t.hour, t.minute, t.second);
}

}  // namespace trax
