#include "platform/heap.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "util/program_end.h"

namespace trax {

namespace {

constexpr std::align_val_t kArenaAlignment{4096};

}  // namespace

void HeapArena::AlignedDelete::operator()(unsigned char* storage) const { std::free(storage); }

namespace {

// From the C allocator: the nothrow operator new of the C++ library throws
// and catches inside, and with memory that short the throw itself aborts.
unsigned char* TakeArenaStorage(size_t size_bytes) {
  void* storage = nullptr;
  if (posix_memalign(&storage, static_cast<size_t>(kArenaAlignment), size_bytes) != 0) {
    return nullptr;
  }
  return static_cast<unsigned char*>(storage);
}

}  // namespace

// Without its storage (a small memory limit) the arena is empty: every take
// fails as out of memory, and the program says so instead of aborting.
HeapArena::HeapArena(size_t size_bytes) : storage_(TakeArenaStorage(size_bytes)) {
  if (storage_ != nullptr && size_bytes > 0) free_.push_back(FreeBlock{0, size_bytes});
}

int32_t HeapArena::LargestFree() const {
  size_t largest = 0;
  for (const FreeBlock& b : free_) largest = std::max(largest, b.size);
  return static_cast<int32_t>(largest);
}

int32_t HeapArena::TotalFree() const {
  size_t total = 0;
  for (const FreeBlock& b : free_) total += b.size;
  return static_cast<int32_t>(total);
}

void* HeapArena::Take(uint16_t size) {
  // First fit, so blocks given back in any order leave the arena reusable.
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->size < size) continue;
    size_t offset = it->offset;
    it->offset += size;
    it->size -= size;
    if (it->size == 0) free_.erase(it);
    return storage_.get() + offset;
  }
  return nullptr;
}

void HeapArena::Give(void* block, uint16_t size) {
  if (block == nullptr || size == 0) return;
  size_t offset = static_cast<size_t>(static_cast<unsigned char*>(block) - storage_.get());
  auto it = std::lower_bound(free_.begin(), free_.end(), offset,
                             [](const FreeBlock& b, size_t o) { return b.offset < o; });
  it = free_.insert(it, FreeBlock{offset, size});
  // Merge with the following and the preceding free block.
  auto next = it + 1;
  if (next != free_.end() && it->offset + it->size == next->offset) {
    it->size += next->size;
    free_.erase(next);
  }
  if (it != free_.begin()) {
    auto prev = it - 1;
    if (prev->offset + prev->size == it->offset) {
      prev->size += it->size;
      free_.erase(it);
    }
  }
}

void* GetMemGuarded(Heap& heap, uint16_t size) {
  if (heap.LargestFree() < static_cast<int32_t>(size)) return nullptr;
  // The original computed Size + 4096 in 16 bits with overflow checking on:
  // a carry ended the program with a run-time error.
  if (size > 61439) EndProgram(215);
  uint16_t needed = static_cast<uint16_t>(size + 4096);
  if (heap.TotalFree() <= static_cast<int32_t>(needed)) return nullptr;
  return heap.Take(size);
}

}  // namespace trax
