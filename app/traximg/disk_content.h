#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
// The checksum libraries stay inside disk_content.cpp.
class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;
  void Update(const uint8_t* data, size_t size);
  ContentChecksums Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace trax
