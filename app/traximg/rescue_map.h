#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trax {

// The map of a rescue: one state per 512-byte sector of the disk, kept in
// the mapfile format of the ddrescue family of tools, so their log tools
// read it. The file holds comment lines ('#'), the status line
// "current_pos current_status current_pass", then one "pos size status"
// line per run of sectors of one state, in hexadecimal bytes.
inline constexpr char kSectorRead = '+';
inline constexpr char kSectorBad = '-';      // tried sector by sector, unreadable
inline constexpr char kSectorUntried = '?';  // not yet read successfully nor given up

struct RescueMap {
  std::vector<char> sectors;  // kSectorRead, kSectorBad or kSectorUntried
  uint64_t current_pos = 0;   // byte position the rescue is at
  char current_status = '?';  // '?' first pass, '/' sector pass, '+' finished
  int current_pass = 1;
};

// The mapfile text; `command_line` goes into the second comment line.
std::string FormatMapfile(const RescueMap& map, std::string_view command_line);

// Reads a mapfile. Its blocks must begin at 0, follow each other without
// gap or overlap and end on a sector boundary, with the states of the
// format ("?*/-+"). A sector counts as read only when all of its bytes are
// '+'; one partly bad is bad; any other is untried ('*' and '/', parts the
// other tools tried in passes of their own, are read again too). False for
// a text that is no such map.
bool ParseMapfile(std::string_view text, RescueMap& map);

}  // namespace trax
