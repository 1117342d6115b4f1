#pragma once

#include <cstdint>
#include <span>

#include "files/file_stream.h"

namespace trax {

// Made when the size asked for is not a row of SizedFormats().
inline constexpr uint16_t kFallbackImageSizeKB = 1440;

// Writes count bytes of value: buffer (32768 bytes) is filled with value,
// even for a count of 0, and written in pieces of at most 32768 bytes while
// the stream's Status is 0.
void WriteFill(FileStream& stream, uint8_t* buffer, uint8_t value, uint32_t count);

}  // namespace trax
