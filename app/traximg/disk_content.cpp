#include "app/traximg/disk_content.h"

#include <zlib.h>

#include <algorithm>

#include "app/copy_limits.h"
#include "image/bpb.h"

namespace trax {

namespace {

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
    if (image.Status != 0) return false;
    if (!take(image.TrackBuffer, size)) break;
  }
  return true;
}

ContentHasher::ContentHasher() {
  crc32_ = crc32(0L, Z_NULL, 0);
  md5_init(&md5_);
  sha1_init(&sha1_);
  sha256_init(&sha256_);
}

void ContentHasher::Update(const uint8_t* data, size_t size) {
  bytes_ += size;
  // zlib takes at most 4 GiB a call; a track side is far below that.
  crc32_ = crc32(crc32_, data, static_cast<uInt>(std::min<size_t>(size, UINT32_MAX)));
  md5_update(&md5_, size, data);
  sha1_update(&sha1_, size, data);
  sha256_update(&sha256_, size, data);
}

ContentChecksums ContentHasher::Finish() {
  ContentChecksums sums;
  sums.bytes = bytes_;
  const uint8_t crc[4] = {static_cast<uint8_t>(crc32_ >> 24), static_cast<uint8_t>(crc32_ >> 16),
                          static_cast<uint8_t>(crc32_ >> 8), static_cast<uint8_t>(crc32_)};
  sums.crc32 = Hex(crc, sizeof crc);
  uint8_t digest[SHA256_DIGEST_SIZE];
  md5_digest(&md5_, MD5_DIGEST_SIZE, digest);
  sums.md5 = Hex(digest, MD5_DIGEST_SIZE);
  sha1_digest(&sha1_, SHA1_DIGEST_SIZE, digest);
  sums.sha1 = Hex(digest, SHA1_DIGEST_SIZE);
  sha256_digest(&sha256_, SHA256_DIGEST_SIZE, digest);
  sums.sha256 = Hex(digest, SHA256_DIGEST_SIZE);
  return sums;
}

}  // namespace trax
