#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trax {

// The sectors of a practice disk that fail, as a user lists them:
// "5,100-109,2000:3" (numbers from 0, in file order; `a-b` inclusive; `:k`
// for sectors that fail their first k reads and then read). Reads are
// counted per sector for the life of the object, so a transient sector heals
// within one process, as a marginal sector does after a few retries.
class BadSectors {
 public:
  struct Entry {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t failing_reads = 0;  // 0: fails every time
  };

  // Nothing on a malformed list; `error` then says what is wrong with it.
  // The empty text lists no sector.
  static std::optional<BadSectors> Parse(std::string_view text, std::string* error);

  // Counts one read of every listed sector in `first`..`first`+`count`-1 and
  // answers the first of them that failed this read, if any.
  std::optional<uint32_t> Read(uint32_t first, uint32_t count);
  // The first sector of the range that still fails, if any; counts nothing.
  // A write that touches one fails, and a sector that has healed takes
  // writes again.
  std::optional<uint32_t> FirstFailing(uint32_t first, uint32_t count) const;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  bool Fails(uint32_t sector) const;

  std::vector<Entry> entries_;
  std::map<uint32_t, uint32_t> reads_;  // reads so far of each listed sector that heals
};

}  // namespace trax
