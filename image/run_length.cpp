#include "image/run_length.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Copies exactly `count` bytes with copies of fixed size (overlapping at the
// end): the stretches between runs are mostly short, where a call of memcpy
// costs more than the copy.
void CopyLiterals(uint8_t* out, const uint8_t* in, size_t count) {
  constexpr size_t kPiece = 16;
  if (count > 64) {
    std::memcpy(out, in, count);
  } else if (count >= kPiece) {
    for (size_t done = 0; done + kPiece <= count; done += kPiece) {
      std::memcpy(out + done, in + done, kPiece);
    }
    std::memcpy(out + count - kPiece, in + count - kPiece, kPiece);
  } else if (count >= 4) {
    std::memcpy(out, in, 4);
    if (count > 8) std::memcpy(out + 4, in + 4, 4);
    if (count > 12) std::memcpy(out + 8, in + 8, 4);
    if (count > 4) std::memcpy(out + count - 4, in + count - 4, 4);
  } else {
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
  }
}

// The number of bytes before the first escape byte in in[0, most), or
// `most`. Reads nothing at or after in + most. The first 64 bytes are
// searched inline, since most stretches between runs are shorter; a longer
// stretch goes to memchr, which is faster over long distances.
size_t LiteralStretch(const uint8_t* in, size_t most, uint8_t escape) {
  size_t n = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(escape));
  for (; n + 16 <= most && n < 64; n += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    if (hits != 0) return n + static_cast<size_t>(__builtin_ctz(hits));
  }
  if (most - n < 16) {
    while (n < most && in[n] != escape) ++n;
    return n;
  }
#endif
  const auto* found = static_cast<const uint8_t*>(std::memchr(in + n, escape, most - n));
  return found == nullptr ? most : static_cast<size_t>(found - in);
}

// The decoding loop from the state (in, out): input[0] is the escape byte.
RunLengthResult Decode(const uint8_t* input, size_t in, size_t stored_length, uint8_t* output,
                       size_t out, size_t output_capacity, size_t expected_size) {
  const uint8_t escape = input[0];
  while (in < stored_length && out < expected_size) {
    // Literals up to the next escape byte, the end of the stored data or the
    // expected size, whichever comes first, in one copy.
    const size_t most = std::min(stored_length - in, expected_size - out);
    const size_t literals = LiteralStretch(input + in, most, escape);
    if (literals > 0) {
      if (out < output_capacity) {
        CopyLiterals(output + out, input + in, std::min(literals, output_capacity - out));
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

}  // namespace

RunLengthResult ExpandRunLength(const uint8_t* input, size_t stored_length, uint8_t* output,
                                size_t output_capacity, size_t expected_size) {
  // Byte 0 alone (or nothing) holds no item: the side decodes to nothing.
  if (stored_length < 2) return {RunLengthOutcome::kShort, 0};
  return Decode(input, 1, stored_length, output, 0, output_capacity, expected_size);
}

}  // namespace trax
