#pragma once

#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "image/disk_image.h"

namespace trax {

// The disk content of an image: exactly the bytes `trax IMAGE A:` writes to
// a disk, track side after track side (TrackCount x TrackSize), compressed
// sides decoded and sides not stored as the 0xF6 sides the copy writes.

// Whether the content can be had whole: not for a raw image shorter than its
// disk (the copy fails at its end), nor for one the copy refuses (sectors
// other than 512 bytes, a track side too large for the drive).
bool ContentComplete(const DiskImage& image);

// Hands each track side of the open image to `take` in disk order, through
// the container's one track buffer. Stops when `take` answers false. False
// when the container failed; its Status and ErrorInfo say why.
bool ForEachTrackSide(DiskImage& image,
                      const std::function<bool(const uint8_t* side, uint16_t size)>& take);

struct ContentChecksums {
  uint64_t bytes = 0;
  std::string crc32, md5, sha1, sha256;  // lower-case hexadecimal
};

// The four checksums archives catalogue disks by, over a stream of bytes.
class ContentHasher {
 public:
  ContentHasher();
  void Update(const uint8_t* data, size_t size);
  ContentChecksums Finish();

 private:
  uint64_t bytes_ = 0;
  unsigned long crc32_ = 0;  // zlib's type
  md5_ctx md5_;
  sha1_ctx sha1_;
  sha256_ctx sha256_;
};

}  // namespace trax
