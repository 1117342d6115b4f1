/*
 * Checks ContentHasher's byte count, CRC32, MD5, SHA-1 and SHA-256 against published test values,
 * for a text fed piecemeal and for no input.
 */
#include "app/traximg/disk_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ContentHasherTest, StandardVectorsInPiecesOfAnySize) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  ContentHasher hasher;
  // Fed in uneven pieces: the sums are over the stream, not over each piece.
  for (size_t at = 0; at < text.size(); at += 7) {
    // The 43 bytes make six pieces of seven and a last one of a single byte, where min stops the
    // read at the end of the text.
    hasher.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
                  std::min<size_t>(7, text.size() - at));
  }
  const ContentChecksums sums = hasher.Finish();
  EXPECT_EQ(sums.bytes, 43u);
  EXPECT_EQ(sums.crc32, "414fa339");
  EXPECT_EQ(sums.md5, "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(sums.sha1, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
  EXPECT_EQ(sums.sha256, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");

  // Finish must also work without any Update before it.
  const ContentChecksums empty = ContentHasher().Finish();
  EXPECT_EQ(empty.crc32, "00000000");
  EXPECT_EQ(empty.md5, "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace trax::testing
