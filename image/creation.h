#pragma once

#include <cstdint>
#include <span>

#include "platform/file_stream.h"

namespace trax {

// One size a new image can be made in, of 512-byte sectors.
struct ImageSize {
  uint16_t size_kb;
  uint8_t sectors_per_track;
  uint8_t cylinders;
  uint8_t heads;
};

// Made when the size asked for is not in the table.
inline constexpr ImageSize kFallbackImageSize = {1440, 18, 80, 2};

// The 39 sizes of new images, smallest first: every row of DiskFormats()
// that names its size.
std::span<const ImageSize> ImageSizeTable();

// The row for a size in kilobytes, or nullptr when it is not in the table.
const ImageSize* FindImageSize(uint16_t size_kb);

// Writes count bytes of value: buffer (32768 bytes) is filled with value,
// even for a count of 0, and written in pieces of at most 32768 bytes while
// the stream's Status is 0.
void WriteFill(FileStream& stream, uint8_t* buffer, uint8_t value, uint32_t count);

}  // namespace trax
