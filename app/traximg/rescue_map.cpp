#include "app/traximg/rescue_map.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "geometry/geometry.h"
#include "util/version.h"

namespace trax {

namespace {

constexpr uint64_t kMapSectorBytes = kSectorBytes;
constexpr std::string_view kBlockStates = "?*/-+";
constexpr std::string_view kCurrentStates = "?*/-FGR+";

std::string Hex(uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*" PRIX64, width, value);
  return text;
}

// The words of a line, separated by blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A number as the format writes them: hexadecimal with 0x, octal with a
// leading 0, else decimal; nothing else in the word.
bool Number(std::string_view word, uint64_t& value) {
  if (word.empty() || word.size() > 24 || word[0] == '-' || word[0] == '+') return false;
  const std::string text(word);
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text.c_str(), &end, 0);
  return errno == 0 && end == text.c_str() + text.size();
}

bool OneOf(std::string_view word, std::string_view states) {
  return word.size() == 1 && states.find(word[0]) != std::string_view::npos;
}

}  // namespace

std::string FormatMapfile(const RescueMap& map, std::string_view command_line) {
  std::string text = "# Mapfile. Created by traximg ";
  text += kTraxVersion;
  text += "\n# Command line: ";
  text += command_line;
  text += "\n# current_pos  current_status  current_pass\n";
  text += Hex(map.current_pos, 8) + "     " + map.current_status + "               " +
          std::to_string(map.current_pass) + "\n";
  text += "#      pos        size  status\n";
  for (size_t i = 0; i < map.sectors.size();) {
    size_t end = i + 1;
    while (end < map.sectors.size() && map.sectors[end] == map.sectors[i]) ++end;
    text += Hex(i * kMapSectorBytes, 8) + "  " + Hex((end - i) * kMapSectorBytes, 8) + "  " +
            map.sectors[i] + "\n";
    i = end;
  }
  return text;
}

bool ParseMapfile(std::string_view text, RescueMap& map) {
  map = RescueMap{};
  bool status_seen = false;
  uint64_t next = 0;  // where the next block must begin
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (!status_seen) {
      // "pos status" of older tools, "pos status pass" of newer ones.
      if (words.size() < 2 || words.size() > 3 || !Number(words[0], map.current_pos) ||
          !OneOf(words[1], kCurrentStates)) {
        return false;
      }
      map.current_status = words[1][0];
      uint64_t pass = 1;
      if (words.size() == 3 && (!Number(words[2], pass) || pass == 0 || pass > 5)) return false;
      map.current_pass = static_cast<int>(pass);
      status_seen = true;
      continue;
    }
    uint64_t pos = 0;
    uint64_t size = 0;
    if (words.size() != 3 || !Number(words[0], pos) || !Number(words[1], size) || size == 0 ||
        !OneOf(words[2], kBlockStates) || pos != next || size > (uint64_t{1} << 32)) {
      return false;
    }
    next = pos + size;
    if (next > (uint64_t{1} << 32)) return false;
    const char state = words[2][0];
    const uint64_t first = pos / kMapSectorBytes;
    const uint64_t end = (next + kMapSectorBytes - 1) / kMapSectorBytes;
    if (map.sectors.size() < end) map.sectors.resize(end, kSectorRead);
    if (state == kSectorRead) continue;
    const char mark = state == kSectorBad ? kSectorBad : kSectorUntried;
    for (uint64_t s = first; s < end; ++s) {
      if (map.sectors[s] != kSectorBad) map.sectors[s] = mark;
    }
  }
  return status_seen && next % kMapSectorBytes == 0;
}

}  // namespace trax
