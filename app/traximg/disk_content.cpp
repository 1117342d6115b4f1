/*
 * Turns an open image into the byte stream of its disk and reduces that stream to a length and
 * four checksums. A caller asks ContentComplete first, then runs ForEachTrackSide with a callback
 * that feeds ContentHasher::Update, and calls Finish once after the last side.
 */
#include "app/traximg/disk_content.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <zlib.h>

#include <algorithm>

#include "app/copy_limits.h"
#include "image/bpb.h"

namespace trax {

namespace {

// High half of each byte first, so 0x0A gives "0a": two characters a byte, leading zeros kept.
std::string Hex(const uint8_t* digest, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 15];
  }
  return out;
}

}  // namespace

bool ContentComplete(const DiskImage& image) {
  return image.ImageKind != kKindRawShort &&
         ImageFitsDisk(ReadBpb(image.BootSector), image.TrackCount());
}

bool ForEachTrackSide(DiskImage& image,
                      const std::function<bool(const uint8_t* side, uint16_t size)>& take) {
  const uint16_t count = image.TrackCount();
  const uint16_t size = image.TrackSize();
  for (uint16_t n = 0; n < count; ++n) {
    image.SelectTrack(static_cast<int16_t>(n));
    // Tested before the buffer is handed on, so `take` gets no side that failed to load. An early
    // stop by `take` still answers true below.
    if (image.Status != 0) return false;
    if (!take(image.TrackBuffer, size)) break;
  }
  return true;
}

struct ContentHasher::State {
  uint64_t bytes = 0;
  unsigned long crc32 = 0;  // zlib's type
  md5_ctx md5;
  sha1_ctx sha1;
  sha256_ctx sha256;
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) {
  state_->crc32 = crc32(0L, Z_NULL, 0);
  md5_init(&state_->md5);
  sha1_init(&state_->sha1);
  sha256_init(&state_->sha256);
}

ContentHasher::~ContentHasher() = default;

void ContentHasher::Update(const uint8_t* data, size_t size) {
  State& s = *state_;
  s.bytes += size;
  // zlib takes at most 4 GiB a call; a track side is far below that.
  s.crc32 = crc32(s.crc32, data, static_cast<uInt>(std::min<size_t>(size, UINT32_MAX)));
  md5_update(&s.md5, size, data);
  sha1_update(&s.sha1, size, data);
  sha256_update(&s.sha256, size, data);
}

// Meant for one call at the end of a stream: nettle's digest functions reset their contexts, while
// the byte count and the CRC keep their values.
ContentChecksums ContentHasher::Finish() {
  State& s = *state_;
  ContentChecksums sums;
  sums.bytes = s.bytes;
  // Most significant byte first, so the text reads as the number does: 0xABCD gives "0000abcd".
  const uint8_t crc[4] = {static_cast<uint8_t>(s.crc32 >> 24), static_cast<uint8_t>(s.crc32 >> 16),
                          static_cast<uint8_t>(s.crc32 >> 8), static_cast<uint8_t>(s.crc32)};
  sums.crc32 = Hex(crc, sizeof crc);
  // Sized for the longest of the three digests and reused; each must pass through Hex before the
  // next overwrites it.
  uint8_t digest[SHA256_DIGEST_SIZE];
  md5_digest(&s.md5, MD5_DIGEST_SIZE, digest);
  sums.md5 = Hex(digest, MD5_DIGEST_SIZE);
  sha1_digest(&s.sha1, SHA1_DIGEST_SIZE, digest);
  sums.sha1 = Hex(digest, SHA1_DIGEST_SIZE);
  sha256_digest(&s.sha256, SHA256_DIGEST_SIZE, digest);
  sums.sha256 = Hex(digest, SHA256_DIGEST_SIZE);
  return sums;
}

}  // namespace trax
