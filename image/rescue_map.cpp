/*
 * Turns map text into byte blocks and back, and byte blocks into one state per sector and back.
 * Parsing takes the first line that has words as the status line and each later one as a block,
 * and the first rule broken ends it with a line number and a reason. SectorStates spreads blocks
 * over fixed-size sectors, and BlocksOfSectors joins equal neighbours into blocks again, which
 * FormatMapfile can write out. The functions share no state beyond the two tables of accepted
 * state characters and the position limit.
 */
#include "image/rescue_map.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "util/version.h"

namespace trax {

namespace {

constexpr std::string_view kBlockStates = "?*/-+";
constexpr std::string_view kCurrentStates = "?*/-FG+";
constexpr uint64_t kMaxPosition = std::numeric_limits<int64_t>::max();

// Pads to at least eight digits; a larger value simply grows, and 16 digits with the prefix still
// fit the buffer.
std::string Hex(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

// '\r' counts as blank, so lines ending in CR LF parse like those ending in LF. '\n' is absent
// because the parser has already cut the text there.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of a line before its comment.
std::vector<std::string_view> Words(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !Blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A non-negative integer in C notation, nothing else in the word.
bool Number(std::string_view word, uint64_t& value) {
  // The first character must be a digit because strtoull itself would skip leading space and
  // accept a sign, turning "-1" into a huge value.
  if (word.empty() || word.size() > 24 || word[0] < '0' || word[0] > '9') return false;
  const std::string text(word);
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  value = std::strtoull(text.c_str(), &end, 0);
  // The end check refuses partly read words: "08" is taken as octal and stops after the 0.
  return errno == 0 && end == text.c_str() + text.size() && value <= kMaxPosition;
}

// A positive decimal integer (the pass).
bool Pass(std::string_view word, uint32_t& value) {
  // Nine digits give at most 999999999, which fits 32 bits, so stoul cannot throw and the cast
  // loses nothing.
  if (word.empty() || word.size() > 9 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  value = static_cast<uint32_t>(std::stoul(std::string(word)));
  return value >= 1;
}

bool OneOf(std::string_view word, std::string_view states) {
  return word.size() == 1 && states.find(word[0]) != std::string_view::npos;
}

// How far a state got: a sector of several takes the furthest.
int Tried(char state) {
  switch (state) {
    case kMapBadSector:
      return 3;
    case kMapNonTrimmed:
    case kMapNonScraped:
      return 2;
    case kMapNonTried:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

std::optional<Mapfile> ParseMapfile(std::string_view text, MapfileError* error) {
  Mapfile map;
  bool status_seen = false;
  size_t line_number = 0;
  // Captures line_number by reference, so the error names the line being parsed, or the last one
  // when the text ran out without a status line (0 for empty text).
  const auto refuse = [&](const char* reason) -> std::optional<Mapfile> {
    if (error != nullptr) *error = {line_number, reason};
    return std::nullopt;
  };
  while (!text.empty()) {
    ++line_number;
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    if (!status_seen) {
      // "pos status" of older tools, "pos status pass" of newer ones.
      if (words.size() > 3 || words.size() < 2 || !Number(words[0], map.current_pos) ||
          !OneOf(words[1], kCurrentStates) ||
          (words.size() == 3 && !Pass(words[2], map.current_pass))) {
        return refuse("no status line \"current_pos current_status current_pass\"");
      }
      map.current_status = words[1][0];
      status_seen = true;
      continue;
    }
    MapBlock block;
    if (words.size() != 3 || !Number(words[0], block.pos) || !Number(words[1], block.size) ||
        !OneOf(words[2], kBlockStates)) {
      return refuse("no block line \"pos size status\"");
    }
    // The first block may begin at any position; only later ones are tied to End().
    if (!map.blocks.empty() && block.pos != map.End()) {
      return refuse("the block does not begin where the one before it ends");
    }
    if (block.size == 0) return refuse("an empty block");
    // Number has already limited pos to kMaxPosition, so this subtraction cannot wrap, whereas
    // testing pos + size could. It also keeps End() from overflowing.
    if (block.size > kMaxPosition - block.pos) return refuse("the block ends past 2^63");
    block.status = words[2][0];
    map.blocks.push_back(block);
  }
  if (!status_seen) return refuse("no status line \"current_pos current_status current_pass\"");
  return map;
}

std::string ShellQuoted(std::string_view word) {
  const auto is_control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  const auto is_plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  };
  // An empty word goes on to the quoting below and comes out as '', since written bare it would
  // vanish from the command.
  if (!word.empty() && std::all_of(word.begin(), word.end(), is_plain)) return std::string(word);
  std::string quoted;
  if (std::any_of(word.begin(), word.end(), is_control)) {
    quoted = "$'";
    for (const char c : word) {
      if (c == '\n') {
        quoted += "\\n";
      } else if (c == '\t') {
        quoted += "\\t";
      } else if (c == '\r') {
        quoted += "\\r";
      } else if (is_control(c)) {
        char escape[8];
        // Only codes below 0x20 and 0x7F get here, so the cast never sign-extends and two digits
        // suffice: 0x1B becomes \x1B.
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
        quoted += escape;
      } else if (c == '\\' || c == '\'') {
        quoted += '\\';
        quoted += c;
      } else {
        quoted += c;
      }
    }
    return quoted + "'";
  }
  quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FormatMapfile(const Mapfile& map, const std::vector<std::string>& command) {
  std::string text = "# Mapfile. Created by traximg ";
  text += kTraxVersion;
  text += "\n# Command line:";
  for (const std::string& word : command) text += " " + ShellQuoted(word);
  text += "\n# current_pos  current_status  current_pass\n";
  text += Hex(map.current_pos) + "     " + map.current_status + "               " +
          std::to_string(map.current_pass) + "\n";
  text += "#      pos        size  status\n";
  for (const MapBlock& block : map.blocks) {
    text += Hex(block.pos) + "  " + Hex(block.size) + "  " + block.status + "\n";
  }
  return text;
}

std::vector<char> SectorStates(const Mapfile& map, uint64_t count, uint32_t sector_bytes) {
  std::vector<uint32_t> read_bytes(count, 0);
  std::vector<int> tried(count, 0);
  const uint64_t end = count * sector_bytes;
  for (const MapBlock& block : map.blocks) {
    // Blocks are clipped to the sectors asked for; one lying wholly beyond them becomes empty and
    // is skipped.
    const uint64_t from = std::min(block.pos, end);
    const uint64_t to = std::min(block.pos + block.size, end);
    if (from >= to) continue;
    // With 512-byte sectors, a block at 256 of size 512 runs from 256 to 768 and gives 256 bytes
    // to sector 0 and 256 to sector 1.
    for (uint64_t s = from / sector_bytes; s * sector_bytes < to; ++s) {
      const uint64_t overlap =
          std::min(to, (s + 1) * sector_bytes) - std::max(from, s * sector_bytes);
      if (block.status == kMapFinished) {
        read_bytes[s] += static_cast<uint32_t>(overlap);
      } else {
        tried[s] = std::max(tried[s], Tried(block.status));
      }
    }
  }
  std::vector<char> states(count);
  for (uint64_t s = 0; s < count; ++s) {
    switch (tried[s]) {
      case 3:
        states[s] = kMapBadSector;
        break;
      case 2:
        // Rank 2 stands for both '*' and '/', so a '/' block comes back as '*'.
        states[s] = kMapNonTrimmed;
        break;
      default:
        // Ranks 0 and 1 meet here: a sector partly '?' or partly outside the blocks falls short of
        // sector_bytes in read bytes, given blocks that do not overlap.
        states[s] = read_bytes[s] == sector_bytes ? kMapFinished : kMapNonTried;
    }
  }
  return states;
}

std::vector<MapBlock> BlocksOfSectors(const std::vector<char>& states, uint32_t sector_bytes) {
  std::vector<MapBlock> blocks;
  // Each pass takes one whole run: states "++-" at 512 bytes give a '+' block at 0 of size 1024
  // and a '-' block at 1024 of size 512.
  for (size_t i = 0; i < states.size();) {
    size_t end = i + 1;
    while (end < states.size() && states[end] == states[i]) ++end;
    blocks.push_back({uint64_t{i} * sector_bytes, uint64_t{end - i} * sector_bytes, states[i]});
    i = end;
  }
  return blocks;
}

}  // namespace trax
