/*
 * Builds compressed disk images in memory, together with the raw images they stand for, as input
 * and expected output for tests. CompressDisk cuts a disk into track sides, codes each stored one
 * with its rarest byte as the escape, and collects them in a CompressedFile. Bytes then lays out
 * header, map and sides in file order. CompressDisk and ExpectedRaw apply the same rule for
 * left-out sides, so a change to one needs the same change in the other.
 */
#include "support/compressed_fixture.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "util/le.h"

namespace trax::testing {

namespace {

int MapEntries(uint8_t revision) { return revision >= 24 ? 168 : 164; }

bool Omitted(const std::vector<int>& omitted, int n) {
  return std::find(omitted.begin(), omitted.end(), n) != omitted.end();
}

}  // namespace

// The escape byte leads the output, so a reader learns it first. With escape 9 the side 5 5 5 5 9
// 7 becomes 9, then 9 5 4, then 9 9 1, then 7. A run of 300 equal bytes splits at the cap into
// counts of 255 and 45.
std::vector<uint8_t> EncodeRunLength(const std::vector<uint8_t>& side, uint8_t escape) {
  std::vector<uint8_t> out{escape};
  size_t i = 0;
  while (i < side.size()) {
    size_t run = 1;
    while (i + run < side.size() && side[i + run] == side[i] && run < 255) ++run;
    // A triple takes three bytes, so it saves space only from a run of four on. An escape byte
    // needs one even when it stands alone, as a bare one would read as the start of a triple.
    if (run >= 4 || side[i] == escape) {
      out.insert(out.end(), {escape, side[i], static_cast<uint8_t>(run)});
      i += run;
    } else {
      out.push_back(side[i]);
      ++i;
    }
  }
  return out;
}

std::vector<uint8_t> LiteralRunLength(const std::vector<uint8_t>& side, uint8_t escape) {
  if (std::find(side.begin(), side.end(), escape) != side.end()) {
    throw std::invalid_argument("escape byte in a side of literals");
  }
  std::vector<uint8_t> out{escape};
  out.insert(out.end(), side.begin(), side.end());
  return out;
}

uint8_t RarestByte(const std::vector<uint8_t>& side) {
  std::array<size_t, 256> counts{};
  for (uint8_t b : side) ++counts[b];
  // min_element gives the first of equal counts, hence the lowest value; a value missing from the
  // side counts 0 and so wins over those present.
  return static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

// Must agree with what Bytes writes: 2 + 164 for the short header, 16 + 164 for revision 23 and 16
// + 168 from 24 on.
size_t CompressedFile::DataOffset() const {
  if (revision <= 22) return 166;
  return revision == 23 ? 180 : 184;
}

std::vector<uint8_t> CompressedFile::Bytes() const {
  std::vector<uint8_t> out;
  if (revision <= 22) {
    out.push_back(last_cylinder);
  } else {
    out.push_back(0xFF);
    out.push_back(revision);
    out.push_back(static_cast<uint8_t>(text.size()));
    std::string padded = text;
    // Padding or cutting to 11 characters keeps the fields behind the text at fixed offsets;
    // "TEST" gets seven spaces.
    padded.resize(11, ' ');
    out.insert(out.end(), padded.begin(), padded.end());
    out.push_back(last_cylinder);
  }
  out.push_back(sectors_per_track);
  const int entries = MapEntries(revision);
  // The map needs at least `entries` bytes; below revision 24 the last four of the default 168 are
  // not written.
  out.insert(out.end(), map.begin(), map.begin() + entries);
  for (const std::vector<uint8_t>& data : stored) {
    uint8_t length[2];
    StoreLe16(length, static_cast<uint16_t>(data.size()));
    out.insert(out.end(), length, length + 2);
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

CompressedFile CompressDisk(const std::vector<uint8_t>& disk, uint16_t sectors_per_track,
                            uint8_t revision, const std::vector<int>& omitted) {
  const size_t track_size = static_cast<size_t>(sectors_per_track) * 512;
  if (disk.size() % track_size != 0) throw std::invalid_argument("disk of partial sides");
  CompressedFile file;
  file.revision = revision;
  file.sectors_per_track = static_cast<uint8_t>(sectors_per_track);
  const int sides = static_cast<int>(disk.size() / track_size);
  for (int n = 0; n < sides; ++n) {
    // Side 0 passes whatever the list says, and its map entry stays 0. The limit on n also keeps
    // the map index below in range.
    if (n > 0 && (n >= MapEntries(revision) || Omitted(omitted, n))) continue;
    if (n > 0) file.map[static_cast<size_t>(n)] = 1;
    auto from = disk.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(n) * track_size);
    std::vector<uint8_t> side(from, from + static_cast<std::ptrdiff_t>(track_size));
    file.stored.push_back(EncodeRunLength(side, RarestByte(side)));
  }
  return file;
}

std::vector<uint8_t> ExpectedRaw(const std::vector<uint8_t>& disk, uint16_t sectors_per_track,
                                 uint8_t revision, const std::vector<int>& omitted) {
  const size_t track_size = static_cast<size_t>(sectors_per_track) * 512;
  std::vector<uint8_t> raw = disk;
  const int sides = static_cast<int>(disk.size() / track_size);
  for (int n = 1; n < sides; ++n) {
    if (n >= MapEntries(revision) || Omitted(omitted, n)) {
      std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(n) * track_size),
                  track_size, 0xF6);
    }
  }
  return raw;
}

}  // namespace trax::testing
