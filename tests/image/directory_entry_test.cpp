/*
 * Checks how raw directory entries are decoded: their fields and kinds, short and long names, the
 * checksum that ties the two together, and DOS dates. ShortEntry and LongNamePieces lay the
 * entries out byte by byte, so the layout expected here does not depend on the code under test.
 * The pieces do take their checksum from ShortNameChecksum, which has a test of its own against a
 * separate computation. Long names go through a LongNameReader, which keeps state between calls,
 * so entries must be fed in the order a directory lists them, with the short entry last.
 */
#include "image/directory_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace trax {
namespace {

using Entry = std::vector<uint8_t>;

// The array reference of 12 chars accepts only literals of exactly 11 name bytes plus the closing
// zero, so a miscounted name does not compile. Because the length is fixed, a name may contain
// zero bytes itself, as the long-name piece and the end marker in KindsOfEntries do.
Entry ShortEntry(const char (&name)[12], uint8_t attributes = kAttributeArchive,
                 uint8_t case_flags = 0) {
  Entry e(kDirectoryEntryBytes, 0);
  std::memcpy(e.data(), name, 11);
  e[kEntryAttributes] = attributes;
  e[kEntryCaseFlags] = case_flags;
  return e;
}

// The pieces of `units` as a directory lists them in front of `short_name`:
// the last piece first.
std::vector<Entry> LongNamePieces(const std::u16string& units, const Entry& short_name) {
  std::u16string padded = units;
  // A terminator is added only when the last piece has room for it, and 0xFFFF fills what is left.
  // "Kurz.txt" has 8 units: one zero and four fillers make 13. A name of exactly 13 units gets
  // neither, and an empty one yields no pieces at all.
  if (padded.size() % 13 != 0) padded += u'\0';
  while (padded.size() % 13 != 0) padded += u'\xFFFF';
  const size_t count = padded.size() / 13;
  // Byte offsets of the 13 two-byte units, in runs of five, six and two. The gaps leave bytes 11
  // to 13 and 26 to 27 free for the other fields, among them the attributes and the checksum.
  const int at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::vector<Entry> pieces;
  for (size_t n = count; n >= 1; --n) {
    Entry e(kDirectoryEntryBytes, 0);
    // Pieces are numbered from 1, and the one holding the end of the name also carries 0x40. Three
    // pieces therefore begin with 0x43, 0x02 and 0x01 in directory order.
    e[0] = static_cast<uint8_t>(n | (n == count ? 0x40 : 0));
    e[kEntryAttributes] = kAttributesLongNamePart;
    // Each piece repeats the checksum of the 11 short-name bytes, which is how a reader can tell
    // that a piece belongs to the short entry after it.
    e[13] = ShortNameChecksum(short_name.data());
    for (int i = 0; i < 13; ++i) {
      const char16_t u = padded[(n - 1) * 13 + static_cast<size_t>(i)];
      e[static_cast<size_t>(at[i])] = static_cast<uint8_t>(u & 0xFF);
      e[static_cast<size_t>(at[i]) + 1] = static_cast<uint8_t>(u >> 8);
    }
    pieces.push_back(e);
  }
  return pieces;
}

// The long name the reader gives the last entry of `entries`.
std::string LongNameOf(const std::vector<Entry>& entries) {
  LongNameReader reader;
  std::string name;
  // Each answer overwrites the one before, so only what Feed returns for the final entry counts.
  // That entry has to be the short one for a name to come out.
  for (const Entry& e : entries) name = reader.Feed(ReadDirectoryEntry(e.data()), e.data());
  return name;
}

TEST(DirectoryEntryTest, ReadsAndWritesEveryField) {
  Entry bytes = ShortEntry("REPORT  DOC", kAttributeReadOnly | kAttributeArchive, 0x18);
  // Multi-byte fields are stored low byte first, so 0x34, 0x12 reads as 0x1234. The two bytes of
  // each field differ, so swapped bytes would be noticed.
  bytes[22] = 0x34;
  bytes[23] = 0x12;
  bytes[24] = 0x78;
  bytes[25] = 0x56;
  bytes[26] = 0x0A;
  bytes[27] = 0x01;
  bytes[28] = 0x01;
  bytes[29] = 0x02;
  bytes[30] = 0x03;
  bytes[31] = 0x04;
  const DirectoryEntry e = ReadDirectoryEntry(bytes.data());
  EXPECT_EQ(e.attributes, kAttributeReadOnly | kAttributeArchive);
  EXPECT_EQ(e.case_flags, 0x18);
  EXPECT_EQ(e.time, 0x1234);
  EXPECT_EQ(e.date, 0x5678);
  EXPECT_EQ(e.first_cluster, 0x010A);
  EXPECT_EQ(e.size, 0x04030201u);
  // The 0xEE filler makes the comparison cover the whole entry: a byte that WriteDirectoryEntry
  // left untouched would differ from the original, even where the original holds zero.
  Entry written(kDirectoryEntryBytes, 0xEE);
  WriteDirectoryEntry(e, written.data());
  EXPECT_EQ(written, bytes);
}

TEST(DirectoryEntryTest, KindsOfEntries) {
  const DirectoryEntry file = ReadDirectoryEntry(ShortEntry("A       TXT").data());
  const DirectoryEntry dir =
      ReadDirectoryEntry(ShortEntry("SUB        ", kAttributeDirectory).data());
  const DirectoryEntry dot =
      ReadDirectoryEntry(ShortEntry(".          ", kAttributeDirectory).data());
  const DirectoryEntry label =
      ReadDirectoryEntry(ShortEntry("ARCHIV 1994", kAttributeVolumeLabel).data());
  const DirectoryEntry piece = ReadDirectoryEntry(ShortEntry("Aa\0b\0c\0d\0e\0", 0x0F).data());
  // The first name byte alone decides these two: 0xE5 marks a deleted entry and zero the end of
  // the directory. Their attributes are those of an ordinary file.
  const DirectoryEntry deleted = ReadDirectoryEntry(ShortEntry("\xE5       TXT").data());
  const DirectoryEntry end = ReadDirectoryEntry(ShortEntry("\0          ").data());
  EXPECT_TRUE(file.IsInUse());
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_TRUE(dir.IsInUse() && dir.IsDirectory() && !dir.IsDotEntry());
  EXPECT_TRUE(dot.IsDotEntry());
  EXPECT_TRUE(label.IsVolumeLabel() && !label.IsInUse());
  // A long name's piece has the label bit among its four, and is no label.
  EXPECT_TRUE(piece.IsLongNamePart() && !piece.IsVolumeLabel() && !piece.IsDirectory());
  EXPECT_FALSE(piece.IsInUse());
  EXPECT_TRUE(deleted.IsDeleted() && !deleted.IsInUse());
  EXPECT_TRUE(end.IsEnd() && !end.IsInUse());
}

// Case flag 0x08 lowers the name and 0x10 the extension, but only in the shown form; the stored
// form ignores both, and a volume label is not lowered at all. A first byte of 0x05 stands for a
// real 0xE5, which would otherwise mean a deleted entry. Some literals are split because a hex
// escape would swallow a following B.
TEST(DirectoryEntryTest, ShortNamesStoredAndShown) {
  struct Case {
    const char* name;
    Entry entry;
    // The stored and shown names are still code page 437 bytes; only the last form is converted to
    // UTF-8.
    std::string stored, shown, shown_utf8;
  } cases[] = {
      {"plain", ShortEntry("README  TXT"), "README.TXT", "README.TXT", "README.TXT"},
      {"lower name", ShortEntry("README  TXT", 0x20, 0x08), "README.TXT", "readme.TXT",
       "readme.TXT"},
      {"lower extension", ShortEntry("README  TXT", 0x20, 0x10), "README.TXT", "README.txt",
       "README.txt"},
      {"both lower", ShortEntry("READ_ME TXT", 0x20, 0x18), "READ_ME.TXT", "read_me.txt",
       "read_me.txt"},
      {"no extension", ShortEntry("NOEXT      "), "NOEXT", "NOEXT", "NOEXT"},
      {"lower, no extension", ShortEntry("MAKEFILE   ", 0x20, 0x08), "MAKEFILE", "makefile",
       "makefile"},
      {"first byte 0xE5",
       ShortEntry("\x05"
                  "BC     TXT"),
       "\xE5"
       "BC.TXT",
       "\xE5"
       "BC.TXT",
       "σBC.TXT"},
      {"code page 437",
       ShortEntry("\x8E\x99\x9A"
                  "BER  TXT"),
       "\x8E\x99\x9A"
       "BER.TXT",
       "\x8E\x99\x9A"
       "BER.TXT",
       "ÄÖÜBER.TXT"},
      // The code page's own lower-case letters; signs without case stay.
      {"code page 437 lower", ShortEntry("\x8E\x99\x9A\xE1\x80\x90\xA5 TXT", 0x20, 0x08),
       "\x8E\x99\x9A\xE1\x80\x90\xA5.TXT", "\x84\x94\x81\xE1\x87\x82\xA4.TXT", "äöüßçéñ.TXT"},
      {"label keeps its blanks", ShortEntry("MY DISK    ", kAttributeVolumeLabel, 0x18), "MY DISK",
       "MY DISK", "MY DISK"},
  };
  for (const Case& c : cases) {
    const DirectoryEntry e = ReadDirectoryEntry(c.entry.data());
    EXPECT_EQ(StoredShortName(e), c.stored) << c.name;
    EXPECT_EQ(ShownShortName(e), c.shown) << c.name;
    EXPECT_EQ(EntryDisplayName(e, ""), c.shown_utf8) << c.name;
  }
}

TEST(DirectoryEntryTest, ChecksumOfAShortName) {
  // As the systems that write long names compute it.
  const uint8_t name[11] = {'F', 'O', 'O', ' ', ' ', ' ', ' ', ' ', 'B', 'A', 'R'};
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the next byte, keeping eight bits. For "FOO" it
  // goes 0x46, then 0x23 + 0x4F = 0x72, then 0x39 + 0x4F = 0x88.
  for (uint8_t b : name) sum = static_cast<uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) + b);
  EXPECT_EQ(ShortNameChecksum(name), sum);
  // Only the last byte differs, by one, so the final additions cannot give the same sum.
  const uint8_t other[11] = {'F', 'O', 'O', ' ', ' ', ' ', ' ', ' ', 'B', 'A', 'S'};
  EXPECT_NE(ShortNameChecksum(other), sum);
}

TEST(DirectoryEntryTest, LongNamesAcrossPieces) {
  const Entry short_name = ShortEntry("GRUSSE~1TXT");
  // The third name has 28 units and so fills two pieces and two units of a third. A valid
  // surrogate pair becomes one four-byte UTF-8 character, while a lone surrogate becomes U+FFFD,
  // the bytes EF BF BD.
  struct Case {
    const char* name;
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {"one piece, ends with its terminator", u"Kurz.txt", "Kurz.txt"},
      {"exactly 13 units, no terminator", u"dreizehn.txt_", "dreizehn.txt_"},
      {"three pieces, letters of many scripts", u"Grüße aus Köln – Ελλάδα.text",
       "Grüße aus Köln – Ελλάδα.text"},
      {"a pair of surrogates", u"Smile \U0001F600.txt", "Smile \xF0\x9F\x98\x80.txt"},
      {"an unpaired surrogate", std::u16string(u"a") + char16_t{0xD800} + u"b",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries = LongNamePieces(c.units, short_name);
    entries.push_back(short_name);
    EXPECT_EQ(LongNameOf(entries), c.utf8) << c.name;
  }
}

TEST(DirectoryEntryTest, BrokenLongNamesAreDropped) {
  const Entry short_name = ShortEntry("LONGNA~1TXT");
  const std::vector<Entry> pieces =
      LongNamePieces(u"Ein langer Name mit drei Teilen.txt", short_name);
  // The cases below index the pieces by position: pieces[0] is number 3 with the 0x40 mark, and
  // pieces[2] is number 1, next to the short entry.
  ASSERT_EQ(pieces.size(), 3u);
  const Entry deleted = ShortEntry("\xE5ONGNA~1TXT");
  Entry wrong_sum = pieces[1];
  // Flipping one bit is enough to make the middle piece belong to some other short name, while its
  // number still fits the sequence.
  wrong_sum[13] ^= 1;
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  } cases[] = {
      {"a piece missing", {pieces[0], pieces[2], short_name}},
      {"the last piece missing", {pieces[1], pieces[2], short_name}},
      {"pieces out of order", {pieces[0], pieces[2], pieces[1], short_name}},
      {"a piece of another checksum", {pieces[0], wrong_sum, pieces[2], short_name}},
      {"a deleted entry in between", {pieces[0], pieces[1], deleted, pieces[2], short_name}},
      {"for another short name", {pieces[0], pieces[1], pieces[2], ShortEntry("OTHER   TXT")}},
      {"for a volume label",
       {pieces[0], pieces[1], pieces[2], ShortEntry("LONGNA~1TXT", kAttributeVolumeLabel)}},
  };
  for (const Case& c : cases) EXPECT_EQ(LongNameOf(c.entries), "") << c.name;

  // A reader told that entries could not be read starts afresh.
  LongNameReader reader;
  for (const Entry& e : pieces) reader.Feed(ReadDirectoryEntry(e.data()), e.data());
  reader.Forget();
  EXPECT_EQ(reader.Feed(ReadDirectoryEntry(short_name.data()), short_name.data()), "");
  // And the next name is read whole after a broken one.
  std::vector<Entry> again = {pieces[1], pieces[0], pieces[1], pieces[2], short_name};
  EXPECT_EQ(LongNameOf(again), "Ein langer Name mit drei Teilen.txt");
  EXPECT_EQ(EntryDisplayName(ReadDirectoryEntry(short_name.data()), "Ein langer Name.txt"),
            "Ein langer Name.txt");
}

TEST(DirectoryEntryTest, DosDatesAndTimes) {
  // 2026-12-26 06:05:58
  const uint16_t date = (46 << 9) | (12 << 5) | 26;
  // Seconds are stored halved to fit five bits: 29 stands for 58.
  const uint16_t time = (6 << 11) | (5 << 5) | 29;
  EXPECT_EQ(IsoDate(date), "2026-12-26");
  EXPECT_EQ(IsoTime(time), "06:05:58");
  EXPECT_EQ(IsoDate(0x0021), "1980-01-01");
  EXPECT_EQ(IsoDate(0xFFFF), "2107-15-31");  // shown as stored, even when no date
  EXPECT_EQ(EncodeDosDate(DecodeDosDate(date)), date);
  EXPECT_EQ(EncodeDosTime(DecodeDosTime(time)), time);
  EXPECT_EQ(EncodeDosTime({23, 59, 59}), (23 << 11) | (59 << 5) | 29);  // odd seconds round down
}

}  // namespace
}  // namespace trax
