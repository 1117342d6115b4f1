#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trax::testing {

// Run-length codes one track side with the given escape byte: runs of four
// or more equal bytes, and every byte equal to the escape byte, become
// triples (escape, value, count of at most 255); the rest are literals.
std::vector<uint8_t> EncodeRunLength(const std::vector<uint8_t>& side, uint8_t escape);

// The side as plain literals behind the escape byte, which must not occur in
// it: 1 + side size bytes.
std::vector<uint8_t> LiteralRunLength(const std::vector<uint8_t>& side, uint8_t escape);

// The byte value that occurs least often in the side (the lowest of them).
uint8_t RarestByte(const std::vector<uint8_t>& side);

// A compressed image file, built field by field so a test can bend any of
// them. Revision 22 writes the short header; 23 the extended one with a map
// of 164 entries; 24 and later with 168.
struct CompressedFile {
  uint8_t revision = 24;
  std::string text = "TEST";
  uint8_t last_cylinder = 79;
  uint8_t sectors_per_track = 18;
  std::vector<uint8_t> map = std::vector<uint8_t>(168, 0);  // entry n for side n
  // The stored sides in file order (side 0 first): each one's run-length
  // data, written behind its 16-bit length.
  std::vector<std::vector<uint8_t>> stored;

  // Offset of the first stored side's length: 166, 180 or 184.
  size_t DataOffset() const;
  std::vector<uint8_t> Bytes() const;
};

// The compressed form of a whole disk of `track_size`-byte sides: every side
// stored unless it is listed in `omitted` (side 0 always is), map entries 1
// for the stored sides and 0 for the others.
CompressedFile CompressDisk(const std::vector<uint8_t>& disk, uint16_t sectors_per_track,
                            uint8_t revision, const std::vector<int>& omitted = {});

// The raw image the compressed one stands for: the disk with every omitted
// side (and every side the map cannot hold) filled with 0xF6.
std::vector<uint8_t> ExpectedRaw(const std::vector<uint8_t>& disk, uint16_t sectors_per_track,
                                 uint8_t revision, const std::vector<int>& omitted = {});

}  // namespace trax::testing
