#include "image/run_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/compressed_fixture.h"

namespace trax {
namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
  const char* name;
  Bytes input;
  size_t expected_size;
  RunLengthOutcome outcome;
  size_t output_count;
  Bytes output;  // the first bytes written
};

// Escape byte 0xE5 throughout.
const Case kCases[] = {
    {"literals", {0xE5, 1, 2, 3, 4}, 4, RunLengthOutcome::kExact, 4, {1, 2, 3, 4}},
    {"count 0 adds nothing", {0xE5, 1, 0xE5, 9, 0, 2}, 2, RunLengthOutcome::kExact, 2, {1, 2}},
    {"count 255 adds 255",
     {0xE5, 0xE5, 7, 255, 8},
     256,
     RunLengthOutcome::kExact,
     256,
     Bytes(255, 7)},
    {"escape byte as value",
     {0xE5, 0xE5, 0xE5, 2, 1},
     3,
     RunLengthOutcome::kExact,
     3,
     {0xE5, 0xE5, 1}},
    {"one byte short", {0xE5, 1, 2, 3}, 4, RunLengthOutcome::kShort, 3, {1, 2, 3}},
    {"last run overshoots by one",
     {0xE5, 1, 0xE5, 2, 4},
     4,
     RunLengthOutcome::kOvershoot,
     5,
     {1, 2, 2, 2}},
    {"leftover after the expected size",
     {0xE5, 1, 2, 0xE5, 3, 200, 4},
     2,
     RunLengthOutcome::kExact,
     2,
     {1, 2}},
    {"stored length 1", {0xE5}, 4096, RunLengthOutcome::kShort, 0, {}},
    {"nothing stored", {}, 4096, RunLengthOutcome::kShort, 0, {}},
    {"triple cut after its value", {0xE5, 1, 0xE5, 7}, 4, RunLengthOutcome::kCutTriple, 1, {1}},
    {"triple cut after its escape", {0xE5, 1, 0xE5}, 4, RunLengthOutcome::kCutTriple, 1, {1}},
    {"cut triple after the expected size", {0xE5, 1, 0xE5}, 1, RunLengthOutcome::kExact, 1, {1}},
};

class RunLengthTest : public ::testing::TestWithParam<Case> {};

TEST_P(RunLengthTest, Decodes) {
  const Case& c = GetParam();
  Bytes output(300, 0xAA);
  const RunLengthResult result = ExpandRunLength(c.input.data(), c.input.size(), output.data(),
                                                 output.size(), c.expected_size);
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.output_count, c.output_count);
  EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(c.output.size())),
            c.output);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunLengthTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           std::string name = param_info.param.name;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// The decoder is bounded by the lengths it is given, not by the data: bytes
// just outside the stored data and the output buffer are never touched.
TEST(RunLengthBoundsTest, NeverReadsOrWritesOutsideItsBuffers) {
  // A run far larger than the output capacity; the byte after the stored
  // data would start another triple if it were read.
  const Bytes stored{0xE5, 0xE5, 9, 255, 0xE5, 9, 255};
  Bytes input = stored;
  input.insert(input.end(), {0xE5, 1, 255});
  Bytes output(16 + 8, 0xAA);
  const RunLengthResult result =
      ExpandRunLength(input.data(), stored.size(), output.data(), 16, 1000);
  EXPECT_EQ(result.outcome, RunLengthOutcome::kShort);
  EXPECT_EQ(result.output_count, 510u);
  EXPECT_EQ(Bytes(output.begin(), output.begin() + 16), Bytes(16, 9));
  EXPECT_EQ(Bytes(output.begin() + 16, output.end()), Bytes(8, 0xAA));

  const RunLengthResult exact_but_too_big =
      ExpandRunLength(stored.data(), stored.size(), output.data(), 16, 510);
  EXPECT_EQ(exact_but_too_big.outcome, RunLengthOutcome::kOvershoot);
  EXPECT_EQ(Bytes(output.begin() + 16, output.end()), Bytes(8, 0xAA));
}

// Runs of every length and literal stretches cut by the capacity: exactly
// the bytes they stand for are written, and none past the capacity.
TEST(RunLengthBoundsTest, EveryRunLengthAndCutStretchWritesExactlyItsBytes) {
  for (size_t count = 0; count <= 255; ++count) {
    const Bytes input{0xE5, 1, 0xE5, 7, static_cast<uint8_t>(count), 2};
    Bytes output(300, 0xAA);
    const RunLengthResult whole =
        ExpandRunLength(input.data(), input.size(), output.data(), output.size(), count + 2);
    ASSERT_EQ(whole.outcome, RunLengthOutcome::kExact) << count;
    Bytes expected(300, 0xAA);
    expected[0] = 1;
    std::fill_n(expected.begin() + 1, count, 7);
    expected[count + 1] = 2;
    ASSERT_EQ(output, expected) << count;

    const size_t capacity = 1 + count / 2;
    output.assign(300, 0xAA);
    const RunLengthResult cut =
        ExpandRunLength(input.data(), input.size(), output.data(), capacity, count + 2);
    ASSERT_EQ(cut.outcome, RunLengthOutcome::kOvershoot) << count;
    std::fill(expected.begin() + static_cast<std::ptrdiff_t>(capacity), expected.end(), 0xAA);
    ASSERT_EQ(output, expected) << count;
  }

  Bytes literals{0xE5};
  for (uint8_t i = 1; i <= 40; ++i) literals.push_back(i);
  Bytes output(24, 0xAA);
  const RunLengthResult result =
      ExpandRunLength(literals.data(), literals.size(), output.data(), 16, 40);
  EXPECT_EQ(result.outcome, RunLengthOutcome::kOvershoot);
  EXPECT_EQ(result.output_count, 40u);
  EXPECT_EQ(Bytes(output.begin(), output.begin() + 16),
            Bytes(literals.begin() + 1, literals.begin() + 17));
  EXPECT_EQ(Bytes(output.begin() + 16, output.end()), Bytes(8, 0xAA));
}

TEST(RunLengthRoundTripTest, EncoderOutputDecodesToTheSide) {
  Bytes side(9216);
  for (size_t i = 0; i < side.size(); ++i) side[i] = static_cast<uint8_t>(i < 3000 ? 0 : i * 7);
  side[5000] = 0x42;
  for (uint8_t escape : {uint8_t{0}, uint8_t{0x42}, testing::RarestByte(side)}) {
    const Bytes encoded = testing::EncodeRunLength(side, escape);
    Bytes output(32768);
    const RunLengthResult result =
        ExpandRunLength(encoded.data(), encoded.size(), output.data(), output.size(), side.size());
    ASSERT_EQ(result.outcome, RunLengthOutcome::kExact) << int{escape};
    EXPECT_EQ(Bytes(output.begin(), output.begin() + 9216), side) << int{escape};
  }
}

}  // namespace
}  // namespace trax
