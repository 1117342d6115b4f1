#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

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

// The one O_DIRECT transfer of the Linux block devices (the floppy
// driver's block path and other block devices): the bytes go through a
// bounce buffer kept between calls and grown when a larger transfer comes.
// Each call answers a BIOS status: 0 when every byte moved, the errno's
// status, 0x04 for a short transfer (past the medium's end), 0x20 when no
// buffer could be had. `commands` counts the calls that reached the device.
class DirectTransfer {
 public:
  uint8_t Read(int fd, uint8_t* out, size_t length, off_t offset, uint32_t& commands);
  uint8_t Write(int fd, const uint8_t* in, size_t length, off_t offset, uint32_t& commands);
  // The errno of the last call's failed pread or pwrite; 0 when it failed
  // otherwise or did not fail.
  int error_number() const { return error_number_; }

 private:
  uint8_t* Bounce(size_t length);
  std::optional<AlignedBuffer> bounce_;
  int error_number_ = 0;
};

}  // namespace trax
