/*
 * Parses a comma-separated list of failing sectors and then plays those failures back. A read is
 * first judged against the entries and the counts of earlier reads, and only then counted. Entries
 * may overlap; a sector fails as long as one entry covering it still fails.
 */
#include "drives/bad_sectors.h"

#include <algorithm>
#include <charconv>

namespace trax {

namespace {

// A decimal number without sign or blanks that fits 32 bits.
bool TakeNumber(std::string_view& text, uint32_t& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin == end || *begin < '0' || *begin > '9') return false;
  // A number above 4294967295 is refused as out of range. Only the digits are cut from the text,
  // so "100-109" leaves "-109" for the caller.
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc{}) return false;
  text.remove_prefix(static_cast<size_t>(stop - begin));
  return true;
}

bool ParseEntry(std::string_view item, BadSectors::Entry& entry) {
  if (!TakeNumber(item, entry.first)) return false;
  entry.last = entry.first;
  if (!item.empty() && item.front() == '-') {
    item.remove_prefix(1);
    if (!TakeNumber(item, entry.last) || entry.last < entry.first) return false;
  }
  if (!item.empty() && item.front() == ':') {
    item.remove_prefix(1);
    if (!TakeNumber(item, entry.failing_reads) || entry.failing_reads == 0) return false;
  }
  return item.empty();
}

}  // namespace

std::optional<BadSectors> BadSectors::Parse(std::string_view text, std::string* error) {
  BadSectors list;
  if (text.empty()) return list;  // set but empty: a disk without bad sectors
  for (;;) {
    const size_t comma = text.find(',');
    // Without a further comma, substr takes the rest of the text. A trailing comma, as in "5,",
    // leaves an empty last item, which ParseEntry refuses.
    const std::string_view item = text.substr(0, comma);
    Entry entry;
    if (!ParseEntry(item, entry)) {
      if (error != nullptr) {
        *error = "\"" + std::string(item) +
                 "\" is not a sector, a range a-b or either followed by :k (k from 1); sectors "
                 "count from 0, separated by commas";
      }
      return std::nullopt;
    }
    list.entries_.push_back(entry);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return list;
}

bool BadSectors::Fails(uint32_t sector) const {
  const auto reads = reads_.find(sector);
  const uint32_t done = reads == reads_.end() ? 0 : reads->second;
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
    // With "7:2" the reads that find done at 0 and 1 fail; the third finds 2 and succeeds.
    return sector >= e.first && sector <= e.last &&
           (e.failing_reads == 0 || done < e.failing_reads);
  });
}

std::optional<uint32_t> BadSectors::Read(uint32_t first, uint32_t count) {
  // Counting first would let a sector listed as "7:1" heal before it had failed once.
  std::optional<uint32_t> failed = FirstFailing(first, count);
  // Counted after the whole range was judged, once however many entries
  // list the sector.
  for (uint64_t s = first; s < uint64_t{first} + count; ++s) {
    const auto sector = static_cast<uint32_t>(s);
    if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
          return e.failing_reads != 0 && sector >= e.first && sector <= e.last;
        })) {
      ++reads_[sector];
    }
  }
  return failed;
}

std::optional<uint32_t> BadSectors::FirstFailing(uint32_t first, uint32_t count) const {
  // Summed in 64 bits, so a range that reaches sector 4294967295 does not wrap round. A count of 0
  // gives an empty range, in which nothing fails.
  const uint64_t end = uint64_t{first} + count;
  for (uint64_t s = first; s < end; ++s) {
    if (Fails(static_cast<uint32_t>(s))) return static_cast<uint32_t>(s);
  }
  return std::nullopt;
}

}  // namespace trax
