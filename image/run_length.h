#pragma once

#include <cstddef>
#include <cstdint>

namespace trax {

// How a run-length coded track side decoded.
enum class RunLengthOutcome {
  kExact,      // exactly the expected number of bytes
  kShort,      // the stored data ended before the expected size was reached
  kOvershoot,  // a last run went past the expected size
  kCutTriple,  // a triple began in the last one or two stored bytes
};

struct RunLengthResult {
  RunLengthOutcome outcome;
  size_t output_count;  // bytes the data stands for (may exceed what was written)
};

// Decodes the run-length data of one track side: byte 0 is the side's escape
// byte; from byte 1 on every byte is a literal, except that the escape byte
// begins a triple (escape, value, count) standing for count copies of value
// (count 0 stands for no bytes). Decoding stops once the stored data end or
// the expected size is reached; what is left over after that is ignored.
//
// Reads only input[0, stored_length) and writes only output[0,
// output_capacity), whatever the data hold: a triple cut off by the end of
// the stored data is not decoded (its value and count are not stored), and
// a run that reaches past the capacity is written up to it and reported as
// an overshoot.
RunLengthResult ExpandRunLength(const uint8_t* input, size_t stored_length, uint8_t* output,
                                size_t output_capacity, size_t expected_size);

}  // namespace trax
