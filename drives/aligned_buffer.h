#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace trax {

// A bounce buffer for O_DIRECT transfers, aligned to a page so it suits
// every logical block size a floppy or USB drive reports. Empty (data() ==
// nullptr) when memory ran out.
class AlignedBuffer {
 public:
  static constexpr size_t kAlignment = 4096;

  explicit AlignedBuffer(size_t size_bytes)
      : size_(RoundUp(size_bytes)),
        data_(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, size_))) {}

  uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }

 private:
  static size_t RoundUp(size_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  size_t size_;
  std::unique_ptr<uint8_t, Free> data_;
};

}  // namespace trax
