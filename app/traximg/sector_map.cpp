/*
 * Draws one symbol per sector as a text grid: first the cylinder numbers written downwards, then a
 * row for each head and sector, then the legend. The symbols come from the caller and are printed
 * unchanged, so their meaning rests on the legend passed with them. `cells` must hold an entry for
 * every sector of the geometry's track sides.
 */
#include "app/traximg/sector_map.h"

#include <cstdio>
#include <string>

namespace trax {

void WriteSectorMap(Console& console, const Geometry& geometry, const std::vector<char>& cells,
                    const std::vector<MapLegend>& legend) {
  const unsigned heads = geometry.HeadsUsed();
  const unsigned cylinders = geometry.Cylinders();
  // As wide as a row label such as "K0 S01 ", so the header digits stand above their columns.
  const std::string indent(7, ' ');
  // One header line per digit of the largest cylinder number, highest first.
  unsigned digits = 1;
  // 80 cylinders start from 79 and give two digits; no cylinders give one header line without
  // digits.
  for (unsigned n = cylinders > 0 ? cylinders - 1 : 0; n >= 10; n /= 10) ++digits;
  console.WriteText("Sektorkarte (Zeilen: Kopf und Sektor, Spalten: Zylinder)\n");
  for (unsigned d = digits; d-- > 0;) {
    unsigned scale = 1;
    for (unsigned i = 0; i < d; ++i) scale *= 10;
    std::string line = indent;
    for (unsigned c = 0; c < cylinders; ++c) {
      // Leading zeros are left blank, but the units line keeps its 0: cylinder 7 shows a blank
      // above 7, cylinder 42 shows 4 above 2.
      line += c < scale && d > 0 ? ' ' : static_cast<char>('0' + c / scale % 10);
    }
    console.WriteText(line + "\n");
  }
  for (unsigned head = 0; head < heads; ++head) {
    for (unsigned sector = 1; sector <= geometry.sectors_per_track; ++sector) {
      char label[32];
      std::snprintf(label, sizeof label, "K%u S%02u ", head, sector);
      std::string line = label;
      for (unsigned c = 0; c < cylinders; ++c) {
        const unsigned side =
            geometry.TrackSideAt(static_cast<uint8_t>(c), static_cast<uint8_t>(head));
        // A position past the last track side stays blank instead of reading beyond `cells`. Side
        // 3, sector 5 at 18 per side is cell 3 * 18 + 4 = 58.
        line += side < geometry.track_sides
                    ? cells[size_t{side} * geometry.sectors_per_track + sector - 1]
                    : ' ';
      }
      console.WriteText(line + "\n");
    }
  }
  std::string line = "Legende:";
  for (const MapLegend& entry : legend) {
    line += "  ";
    line += entry.symbol;
    line += ' ';
    line += entry.meaning;
  }
  console.WriteText(line + "\n");
}

}  // namespace trax
