/*
 * Keeps the account of a rescue and prints it. Start sizes the cells, one per sector, and so must
 * come before Mark; the passes then call Mark, CountRetry and Progress as they go. Finish or
 * FinishInterrupted prints the summary and ends the program. Totals come from the image's map,
 * which covers earlier runs too, while the cells tell how each sector fared in this run.
 */
#include "app/traximg/rescue_report.h"

#include <algorithm>
#include <cstdio>

#include "app/traximg/report.h"
#include "app/traximg/sector_map.h"
#include "util/program_end.h"

namespace trax {

namespace {
constexpr uint16_t kExitInterrupted = 255;
}  // namespace

void RescueReport::Start(const std::string& drive_name, const RescueImage& image) {
  const std::vector<char>& sectors = image.map().sectors;
  cells_.resize(sectors.size());
  for (size_t s = 0; s < sectors.size(); ++s) {
    // A sector not read yet starts as untried, even one the map has as bad, until this run marks
    // it.
    cells_[s] = sectors[s] == kSectorRead ? kCellFirstPass : kCellUntried;
  }
  console_.WriteText("Laufwerk " + drive_name + " -> ");
  console_.WriteName(image.path());
  char header[128];
  // Sectors to read are the total less those already read, so bad ones are included: 2880 with
  // 2000 read leaves 880.
  std::snprintf(header, sizeof header,
                "\n%u Spuren, %u Sektoren pro Spur, %u Seiten; %u Sektoren zu lesen\n",
                unsigned{geometry_.Cylinders()}, unsigned{geometry_.sectors_per_track},
                unsigned{geometry_.heads}, geometry_.TotalSectors() - image.Count(kSectorRead));
  console_.WriteText(header);
}

void RescueReport::Mark(uint32_t first_sector, uint32_t count, char cell) {
  // There is no bounds check: the range must lie within the cells Start has sized.
  std::fill_n(cells_.begin() + first_sector, count, cell);
}

void RescueReport::Progress(uint16_t track_side, const RescueImage& image, bool last) {
  char text[160];
  // The side number is the place on the disk, counted from 1, not the number of sides done; it can
  // jump when the order follows the file system.
  std::snprintf(text, sizeof text,
                "Spurseite %3u von %3u: %u Sektoren gelesen, %u fehlerhaft, %u wiederholt, %s",
                unsigned{track_side} + 1, unsigned{geometry_.track_sides}, image.Count(kSectorRead),
                image.Count(kSectorBad), retried_, Elapsed(stopwatch_.Seconds()).c_str());
  WriteProgressLine(console_, terminal_, text);
  if (last && terminal_) console_.WriteText("\n");
}

void RescueReport::Finish(const RescueImage& image, const std::string& damage) {
  // The summary is printed before the damage text, and its result decides the exit value.
  const uint32_t missing = Summary(image);
  console_.WriteText(damage);
  EndProgram(missing == 0 ? 0 : kExitSectorsUnreadable);
}

void RescueReport::FinishInterrupted(const RescueImage& image) {
  // The count of missing sectors is dropped: an interrupted run ends with 255 even if nothing is
  // missing.
  Summary(image);
  EndProgram(kExitInterrupted);
}

uint32_t RescueReport::Summary(const RescueImage& image) {
  // Names the last track side wherever the run stopped; the counts on the line are the real ones.
  Progress(static_cast<uint16_t>(geometry_.track_sides - 1), image, true);
  console_.WriteText("\n");
  WriteSectorMap(console_, geometry_, cells_,
                 {{kCellFirstPass, "gelesen"},
                  {kCellSectorPass, "einzeln gelesen"},
                  {kCellUnreadable, "unlesbar"},
                  {kCellUntried, "nicht versucht"}});
  const uint32_t read = image.Count(kSectorRead);
  const uint32_t bad = image.Count(kSectorBad);
  // Failed with its track side and not yet read alone: not tried alone.
  const uint32_t untried = image.Count(kSectorUntried) + image.Count(kSectorFailed);
  // Counts cells, so the sectors read alone are those of this run, while `read` also includes
  // sectors from earlier runs.
  const auto in = [&](char cell) {
    return static_cast<uint32_t>(std::count(cells_.begin(), cells_.end(), cell));
  };
  char summary[192];
  std::snprintf(summary, sizeof summary,
                "\n%u Sektoren: %u gelesen (%u einzeln), %u unlesbar, %u nicht versucht; %llu von "
                "%u Bytes im Abzug.\n",
                geometry_.TotalSectors(), read, in(kCellSectorPass), bad, untried,
                static_cast<unsigned long long>(uint64_t{read} * kSectorBytes), geometry_.Bytes());
  console_.WriteText(summary);
  return bad + untried;
}

}  // namespace trax
