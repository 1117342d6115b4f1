// The floor for converting a compressed image: decode every track side with
// the container's decoder and write the raw image with one write, nothing
// else. Reads the short header form (what bench/make_compressed.py writes).
//
//   trax_decode_write COMPRESSED RAW      RAW must not exist yet
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/run_length.h"

namespace {

constexpr size_t kHeaderBytes = 166;  // last cylinder, sectors per track, 164 map entries
constexpr size_t kMapEntries = 164;
constexpr size_t kSectorBytes = 512;

int Fail(const char* what) {
  std::fprintf(stderr, "trax_decode_write: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: trax_decode_write COMPRESSED RAW");
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (file.size() < kHeaderBytes || file[0] == 0xFF) return Fail("not a short-header image");
  const size_t sides = (size_t{file[0]} + 1) * 2;
  const size_t side_bytes = size_t{file[1]} * kSectorBytes;
  std::vector<uint8_t> raw(sides * side_bytes, 0xF6);

  size_t position = kHeaderBytes;
  for (size_t side = 0; side < sides && side < kMapEntries; ++side) {
    if (side > 0 && file[2 + side] == 0) continue;
    if (position + 2 > file.size()) return Fail("file ends inside a stored length");
    const size_t length = file[position] | size_t{file[position + 1]} << 8;
    position += 2;
    if (position + length > file.size()) return Fail("file ends inside a track side");
    const trax::RunLengthResult result = trax::ExpandRunLength(
        file.data() + position, length, raw.data() + side * side_bytes, side_bytes, side_bytes);
    if (result.outcome != trax::RunLengthOutcome::kExact) return Fail("a side does not decode");
    position += length;
  }
  // Only whole track sides of the boot sector's disk, as the conversion writes.
  const size_t total_sectors = raw[19] | size_t{raw[20]} << 8;
  const size_t sectors_per_track = raw[24] | size_t{raw[25]} << 8;
  if (sectors_per_track == 0) return Fail("no sectors per track in the boot sector");
  const size_t length = total_sectors / sectors_per_track * sectors_per_track * kSectorBytes;
  if (length > raw.size()) return Fail("boot sector gives more than the header");

  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return Fail("cannot create the raw image");
  if (::write(out, raw.data(), length) != static_cast<ssize_t>(length)) return Fail("short write");
  if (::close(out) != 0) return Fail("close failed");
  return 0;
}
