// Writes the compressed form of a raw image, for the shell tests:
//   make_compressed RAW SECTORS_PER_TRACK REVISION OUT EXPECTED [SIDE...]
// REVISION 22 writes the short header. The listed track sides are left out;
// EXPECTED receives the raw image the compressed one stands for.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/compressed_fixture.h"

namespace {

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: make_compressed RAW SPT REVISION OUT EXPECTED [SIDE...]\n";
    return 2;
  }
  const std::vector<uint8_t> raw = ReadAll(argv[1]);
  const auto spt = static_cast<uint16_t>(std::atoi(argv[2]));
  const auto revision = static_cast<uint8_t>(std::atoi(argv[3]));
  std::vector<int> omitted;
  for (int i = 6; i < argc; ++i) omitted.push_back(std::atoi(argv[i]));
  try {
    const auto file = trax::testing::CompressDisk(raw, spt, revision, omitted);
    if (!WriteAll(argv[4], file.Bytes()) ||
        !WriteAll(argv[5], trax::testing::ExpectedRaw(raw, spt, revision, omitted))) {
      std::cerr << "make_compressed: cannot write\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "make_compressed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
