/*
 * Exercises GetMemGuarded and HeapArena through their calls alone, watching the free total, the
 * largest free block and, for the guard, how often Take ran. The guard's table cases run on an
 * arena cut up to a listed set of free sizes, so a table row is enough to decide between a grant
 * and a refusal. The remaining tests use plain arenas and check that returned blocks merge and
 * that freed space is handed out again.
 */
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "util/program_end.h"

namespace trax {
namespace {

// An arena that counts the blocks taken from it.
class CountingArena : public HeapArena {
 public:
  using HeapArena::HeapArena;
  // The count goes up before the request is tried, so a Take that answers null is counted too.
  void* Take(uint16_t size) override {
    ++takes;
    return HeapArena::Take(size);
  }
  int takes = 0;
};

// Builds an arena whose free list is exactly `free_sizes`, in that order,
// each block kept apart from the next by one taken byte.
class FragmentedArena {
 public:
  explicit FragmentedArena(const std::vector<uint16_t>& free_sizes)
      : arena(TotalOf(free_sizes) + free_sizes.size()) {
    std::vector<std::pair<void*, uint16_t>> blocks;
    for (uint16_t size : free_sizes) {
      blocks.emplace_back(arena.Take(size), size);
      // This byte stays taken for the arena's whole life; without it two neighbouring free blocks
      // would merge and the listed sizes would be lost.
      arena.Take(1);
    }
    // Giving back waits until every block is taken, since an earlier hole could otherwise serve a
    // later Take and change the layout.
    for (auto [block, size] : blocks) arena.Give(block, size);
    // Building took two blocks per listed size; from here on only the calls of the code under test
    // count.
    arena.takes = 0;
  }
  CountingArena arena;

 private:
  static size_t TotalOf(const std::vector<uint16_t>& sizes) {
    // Summed in size_t because the rows go beyond 16 bits: three blocks of 32767 make 98301.
    size_t total = 0;
    for (uint16_t s : sizes) total += s;
    return total;
  }
};

struct GuardedCase {
  const char* name;
  std::vector<uint16_t> free_sizes;
  uint16_t request;
  bool granted;
};

void PrintTo(const GuardedCase& c, std::ostream* os) { *os << c.name; }

class GetMemGuardedTest : public ::testing::TestWithParam<GuardedCase> {};

TEST_P(GetMemGuardedTest, GrantsOnlyWithAContiguousBlockAndTheReserveLeft) {
  const GuardedCase& c = GetParam();
  FragmentedArena fixture(c.free_sizes);
  CountingArena& arena = fixture.arena;
  const int32_t largest = arena.LargestFree();
  const int32_t total = arena.TotalFree();

  void* block = GetMemGuarded(arena, c.request);

  if (c.granted) {
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(arena.TotalFree(), total - c.request);
  } else {
    EXPECT_EQ(block, nullptr);
    // A refusal has to come from the free figures alone, before any Take is tried.
    EXPECT_EQ(arena.takes, 0);
    EXPECT_EQ(arena.LargestFree(), largest);
    EXPECT_EQ(arena.TotalFree(), total);
  }
}

// The rows pin two tests: the largest block must hold the request, and the total must exceed the
// request plus 4096. For 32768 the limit is 36864, so a total of 36864 is refused and 36865
// granted. The total counts scattered blocks: 16384 + 3 * 1000 + 1097 is 20481, one above 20480.
// 61439 is the largest request whose sum with 4096 still fits 16 bits (65535). Row names become
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, GetMemGuardedTest,
    ::testing::Values(
        GuardedCase{"LargestBlockOneShort", {32767, 32767, 32767}, 32768, false},
        GuardedCase{"TotalExactlySizePlusReserve", {32768, 4096}, 32768, false},
        GuardedCase{"TotalOneAboveSizePlusReserve", {32768, 4097}, 32768, true},
        GuardedCase{"OneBlockOfExactlySizePlusReserve", {36864}, 32768, false},
        GuardedCase{"OneBlockOneAboveSizePlusReserve", {36865}, 32768, true},
        GuardedCase{"LargestBlockExactlySize", {8192, 4000, 200}, 8192, true},
        GuardedCase{"ReserveCountedOverAllBlocks", {16384, 1000, 1000, 1000, 1097}, 16384, true},
        GuardedCase{"ReserveShortOverAllBlocks", {16384, 1000, 1000, 1000, 1096}, 16384, false},
        GuardedCase{"LargestAllowedSize", {61439, 4097}, 61439, true},
        GuardedCase{"OversizeFailingTheFirstTest", {61439, 60000}, 61440, false},
        GuardedCase{"EmptyArena", {}, 1, false}),
    [](const ::testing::TestParamInfo<GuardedCase>& row) { return row.param.name; });

TEST(GetMemGuardedTest, OversizePassingTheFirstTestEndsWithArithmeticOverflow) {
  for (uint16_t size : {uint16_t{61440}, uint16_t{65535}}) {
    // 70000 bytes in one block hold either size, so the largest-block test passes and the sum is
    // reached: 61440 + 4096 is 65536, one more than 16 bits hold.
    CountingArena arena(70000);
    try {
      GetMemGuarded(arena, size);
      ADD_FAILURE() << "returned for " << size;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exit_value, 215);
    }
    EXPECT_EQ(arena.takes, 0);
    EXPECT_EQ(arena.TotalFree(), 70000);
  }
}

// Blocks given back in any order merge again, so the arena can hand out one
// block of its whole size.
class GiveBackTest : public ::testing::TestWithParam<std::array<int, 3>> {};

TEST_P(GiveBackTest, MergesNeighboursInAnyOrder) {
  HeapArena arena(3 * 8192 + 100);
  std::array<void*, 3> blocks{};
  for (void*& b : blocks) b = arena.Take(8192);
  EXPECT_EQ(arena.TotalFree(), 100);
  // In the order 0, 2, 1 the last block returned has free space on both sides and must join the
  // two.
  for (int i : GetParam()) arena.Give(blocks[static_cast<size_t>(i)], 8192);
  EXPECT_EQ(arena.LargestFree(), 3 * 8192 + 100);
  EXPECT_EQ(arena.TotalFree(), 3 * 8192 + 100);
  void* again = arena.Take(3 * 8192 + 100);
  // The merged block has to start where the first one did, with the 100 byte tail joined at its
  // end.
  EXPECT_EQ(again, blocks[0]);
}

INSTANTIATE_TEST_SUITE_P(Orders, GiveBackTest,
                         ::testing::Values(std::array<int, 3>{0, 1, 2}, std::array<int, 3>{2, 1, 0},
                                           std::array<int, 3>{1, 0, 2}, std::array<int, 3>{1, 2, 0},
                                           std::array<int, 3>{0, 2, 1},
                                           std::array<int, 3>{2, 0, 1}));

TEST(HeapArenaTest, BlocksDoNotOverlapAndReuseTheFreedSpace) {
  HeapArena arena(40000);
  auto* a = static_cast<unsigned char*>(arena.Take(16384));
  auto* b = static_cast<unsigned char*>(arena.Take(8192));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b >= a + 16384 || a >= b + 8192);
  arena.Give(a, 16384);
  EXPECT_EQ(arena.LargestFree(), 16384);  // the hole; the tail is smaller
  EXPECT_EQ(arena.TotalFree(), 40000 - 8192);
  // The tail holds 40000 - 16384 - 8192 = 15424 bytes, too few for this request, so only the hole
  // at `a` can serve it.
  EXPECT_EQ(arena.Take(16384), a);
  // One byte more than the tail fails, and the next line takes exactly the tail, which leaves
  // nothing free.
  EXPECT_EQ(arena.Take(40000 - 16384 - 8192 + 1), nullptr);
  EXPECT_NE(arena.Take(40000 - 16384 - 8192), nullptr);
  EXPECT_EQ(arena.TotalFree(), 0);
}

}  // namespace
}  // namespace trax
