/*
 * Assembles the boot program's source with nasm through the shell and compares the result with the
 * template built into the program. It needs nasm on the path and a writable build directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/boot_sector.h"

namespace trax {
namespace {

// The template's bytes come from image/boot_program.asm; assemble it and
// require the same 512 bytes, so neither can change without the other.
TEST(BootProgramSourceTest, AssemblesToTheTemplateByteForByte) {
  const std::string source = std::string(TRAX_SOURCE_DIR) + "/image/boot_program.asm";
  const std::string output = std::string(TRAX_BINARY_DIR) + "/boot_program_test.bin";
  // Removed first, so that output of an earlier run cannot be taken for this one's.
  std::remove(output.c_str());
  // The quotes keep paths with spaces in one piece.
  const std::string command = "nasm -f bin -w+all -o '" + output + "' '" + source + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream in(output, std::ios::binary);
  const std::vector<uint8_t> assembled((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  // The size must be settled before the loop, which indexes a full sector.
  ASSERT_EQ(assembled.size(), static_cast<size_t>(kSectorBytes));
  for (int i = 0; i < static_cast<int>(kSectorBytes); ++i)
    ASSERT_EQ(assembled[static_cast<size_t>(i)], BootSectorTemplate[i])
        << "first difference at offset " << i
        << "; run image/boot_sector_update.sh after changing the assembly source";
}

}  // namespace
}  // namespace trax
