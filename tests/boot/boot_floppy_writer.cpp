// Writes a 1.44 MB floppy image for the boot test: a boot sector from
// MakeBootSector followed by zeros. Only the first sector matters to the
// BIOS, so the rest of the layout is left out.
#include <cstdio>
#include <fstream>
#include <vector>

#include "image/boot_sector.h"
#include "platform/posix_clock.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
    return 2;
  }
  std::vector<char> image(1474560, 0);
  trax::PosixClock clock;
  trax::MakeBootSector(reinterpret_cast<uint8_t*>(image.data()), 2, 18, 80, clock);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
