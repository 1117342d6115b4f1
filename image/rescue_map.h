#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trax {

// The map of a rescued image in the mapfile format of GNU ddrescue, so its
// tools (ddrescuelog) read what traximg writes and traximg reads any map
// they write. The text holds comments ('#' to the end of its line, at the
// start or after anything), blank lines, the status line "current_pos
// current_status [current_pass]", then one "pos size status" line per
// block: contiguous, not overlapping, numbers in C notation (decimal, 0x
// hexadecimal, leading-0 octal), in bytes.

// The state of a block, in the format's words.
inline constexpr char kMapNonTried = '?';    // never read
inline constexpr char kMapNonTrimmed = '*';  // failed as part of a larger read, not yet split
inline constexpr char kMapNonScraped = '/';  // failed, not yet read sector by sector
inline constexpr char kMapBadSector = '-';   // failed when read on its own
inline constexpr char kMapFinished = '+';    // read

struct MapBlock {
  uint64_t pos = 0;
  uint64_t size = 0;
  char status = kMapNonTried;
  friend bool operator==(const MapBlock&, const MapBlock&) = default;
};

struct Mapfile {
  uint64_t current_pos = 0;
  char current_status = '?';  // the phase: "?*/-FG+" ('+' finished)
  uint32_t current_pass = 1;
  std::vector<MapBlock> blocks;
  // The end of the last block; 0 for no blocks.
  uint64_t End() const { return blocks.empty() ? 0 : blocks.back().pos + blocks.back().size; }
};

// Why a text is no map: the line (from 1) and what is wrong there.
struct MapfileError {
  size_t line = 0;
  std::string reason;
};

// Reads a map. Nothing, and `error` filled when given, for a text that is
// no map: no status line, a word that is no number or state, a block that
// does not follow the one before it, a position past 2^63.
std::optional<Mapfile> ParseMapfile(std::string_view text, MapfileError* error = nullptr);

// The map's text: two comment lines naming traximg and the command line
// (each word quoted as a POSIX shell reads it back, so any name, even one
// with a line end, keeps the text one map and the command can be run
// again), the status line, then the blocks, in hexadecimal.
std::string FormatMapfile(const Mapfile& map, const std::vector<std::string>& command);

// One word as the shell reads it: bare when it needs no quotes, in single
// quotes, or in $'...' with backslash escapes when it holds a control
// character.
std::string ShellQuoted(std::string_view word);

// The state of each of `count` sectors of `sector_bytes` from 0: read
// (kMapFinished) only when the blocks cover it wholly with '+'; else the
// most tried state of its bytes: '-' before '*' (for '*' and '/') before
// '?'. A sector the map does not reach is kMapNonTried.
std::vector<char> SectorStates(const Mapfile& map, uint64_t count, uint32_t sector_bytes = 512);

// The blocks of sectors of one state each, runs of equal states joined.
std::vector<MapBlock> BlocksOfSectors(const std::vector<char>& states, uint32_t sector_bytes = 512);

}  // namespace trax
