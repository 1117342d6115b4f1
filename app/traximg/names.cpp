#include "app/traximg/names.h"

#include "text/cp437.h"

namespace trax {

namespace {

constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kLongNamePart = 0x0F;

std::string Trimmed(const uint8_t* field, size_t size) {
  while (size > 0 && field[size - 1] == ' ') --size;
  return std::string(reinterpret_cast<const char*>(field), size);
}

}  // namespace

std::string DirEntryName(const uint8_t* entry) {
  // A volume label is one field of 11 characters.
  if ((entry[11] & kVolumeLabel) != 0 && entry[11] != kLongNamePart) return Trimmed(entry, 11);
  std::string name = Trimmed(entry, 8);
  if (!name.empty() && static_cast<uint8_t>(name[0]) == 0x05) name[0] = static_cast<char>(0xE5);
  const std::string extension = Trimmed(entry + 8, 3);
  if (!extension.empty()) name += "." + extension;
  return name;
}

std::string ImageNameText(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      AppendCp437AsUtf8(out, b);
    }
  }
  return out;
}

}  // namespace trax
