#include "image/run_length.h"

#include <algorithm>
#include <cstring>

namespace trax {

RunLengthResult ExpandRunLength(const uint8_t* input, size_t stored_length, uint8_t* output,
                                size_t output_capacity, size_t expected_size) {
  size_t out = 0;
  // Byte 0 alone (or nothing) holds no item: the side decodes to nothing.
  if (stored_length < 2) return {RunLengthOutcome::kShort, 0};
  const uint8_t escape = input[0];
  size_t in = 1;
  while (in < stored_length && out < expected_size) {
    if (input[in] == escape) {
      if (stored_length - in < 3) return {RunLengthOutcome::kCutTriple, out};
      const uint8_t value = input[in + 1];
      const size_t count = input[in + 2];
      if (out < output_capacity) {
        std::memset(output + out, value, std::min(count, output_capacity - out));
      }
      out += count;
      in += 3;
    } else {
      if (out < output_capacity) output[out] = input[in];
      out += 1;
      in += 1;
    }
  }
  if (out == expected_size && out <= output_capacity) return {RunLengthOutcome::kExact, out};
  return {out < expected_size ? RunLengthOutcome::kShort : RunLengthOutcome::kOvershoot, out};
}

}  // namespace trax
