#include "image/run_length.h"

#include <algorithm>
#include <cstring>

namespace trax {

namespace {

// Writes exactly `count` copies of `value` at `out` with stores of fixed
// size (overlapping at the end), which the compiler makes vector stores;
// a memset of a short variable length costs several times as much here.
void FillRun(uint8_t* out, uint8_t value, size_t count) {
  constexpr size_t kPiece = 32;
  if (count >= kPiece) {
    for (size_t done = 0; done + kPiece <= count; done += kPiece) {
      std::memset(out + done, value, kPiece);
    }
    std::memset(out + count - kPiece, value, kPiece);
  } else if (count >= 8) {
    std::memset(out, value, 8);
    if (count > 16) std::memset(out + 8, value, 8);
    if (count > 24) std::memset(out + 16, value, 8);
    std::memset(out + count - 8, value, 8);
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = value;
  }
}

}  // namespace

RunLengthResult ExpandRunLength(const uint8_t* input, size_t stored_length, uint8_t* output,
                                size_t output_capacity, size_t expected_size) {
  size_t out = 0;
  // Byte 0 alone (or nothing) holds no item: the side decodes to nothing.
  if (stored_length < 2) return {RunLengthOutcome::kShort, 0};
  const uint8_t escape = input[0];
  size_t in = 1;
  while (in < stored_length && out < expected_size) {
    // Literals up to the next escape byte, the end of the stored data or the
    // expected size, whichever comes first, in one copy.
    const size_t most = std::min(stored_length - in, expected_size - out);
    const auto* next_escape = static_cast<const uint8_t*>(std::memchr(input + in, escape, most));
    const size_t literals =
        next_escape == nullptr ? most : static_cast<size_t>(next_escape - (input + in));
    if (literals > 0) {
      if (out < output_capacity) {
        std::memcpy(output + out, input + in, std::min(literals, output_capacity - out));
      }
      out += literals;
      in += literals;
      continue;
    }
    // input[in] is the escape byte: a triple.
    if (stored_length - in < 3) return {RunLengthOutcome::kCutTriple, out};
    const uint8_t value = input[in + 1];
    const size_t count = input[in + 2];
    if (out < output_capacity) FillRun(output + out, value, std::min(count, output_capacity - out));
    out += count;
    in += 3;
  }
  if (out == expected_size && out <= output_capacity) return {RunLengthOutcome::kExact, out};
  return {out < expected_size ? RunLengthOutcome::kShort : RunLengthOutcome::kOvershoot, out};
}

}  // namespace trax
