#pragma once

#include <cstdint>
#include <span>

#include "platform/file_stream.h"

namespace trax {

// One size a new image can be made in: two heads, 512-byte sectors, so the
// size in kilobytes is sectors per track x cylinders.
struct ImageSize {
  uint16_t size_kb;
  uint8_t sectors_per_track;
  uint8_t cylinders;
};

// Made when the size asked for is not in the table.
inline constexpr ImageSize kFallbackImageSize = {1440, 18, 80};

// The 34 sizes of new images, smallest sectors per track first.
std::span<const ImageSize> ImageSizeTable();

// The row for a size in kilobytes, or nullptr when it is not in the table.
const ImageSize* FindImageSize(uint16_t size_kb);

// Writes count bytes of value: buffer (32768 bytes) is filled with value,
// even for a count of 0, and written in pieces of at most 32768 bytes while
// the stream's Status is 0.
void WriteFill(FileStream& stream, uint8_t* buffer, uint8_t value, uint32_t count);

}  // namespace trax
