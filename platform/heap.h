#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trax {

// The heap seam. Only the buffers that are taken with GetMemGuarded come
// from it; everything else uses ordinary C++ storage.
class Heap {
 public:
  virtual ~Heap() = default;
  virtual int32_t LargestFree() const = 0;  // size of the largest free block
  virtual int32_t TotalFree() const = 0;    // all free blocks together
  // A block of exactly `size` bytes, its contents undefined, or nullptr when
  // no free block fits.
  virtual void* Take(uint16_t size) = 0;
  // Gives back a block from Take with the size it was taken with.
  virtual void Give(void* block, uint16_t size) = 0;
};

// A heap of fixed size with its own free list, so both measures are exact
// and tests can build small arenas to reach every out-of-memory path.
class HeapArena : public Heap {
 public:
  static constexpr size_t kProgramArenaBytes = 512 * 1024;

  explicit HeapArena(size_t size_bytes);
  // False when the system refused the storage: the arena then has no free
  // block at all.
  bool HasStorage() const { return storage_ != nullptr; }
  int32_t LargestFree() const override;
  int32_t TotalFree() const override;
  void* Take(uint16_t size) override;
  void Give(void* block, uint16_t size) override;

 private:
  struct FreeBlock {
    size_t offset;
    size_t size;
  };
  struct AlignedDelete {
    void operator()(unsigned char* storage) const;
  };
  // Not cleared: a block's contents are undefined until its user fills it,
  // and only the pages of blocks in use are ever touched. Page-aligned, so
  // the first block taken (the track buffer) is too: the system copies into
  // and out of an aligned buffer markedly faster.
  std::unique_ptr<unsigned char[], AlignedDelete> storage_;
  std::vector<FreeBlock> free_;  // sorted by offset, neighbours merged
};

// Takes a block only when more than 4096 bytes of the heap stay free.
// Returns nullptr (changing nothing) when the largest free block is smaller
// than `size` or the total free memory is at most size + 4096. A size above
// 61439 that passes the first test ends the program with exit value 215.
void* GetMemGuarded(Heap& heap, uint16_t size);

}  // namespace trax
