#include "app/traximg/sector_map.h"

#include <cstdio>

namespace trax {

void WriteSectorMap(Console& console, const ReadGeometry& geometry, const std::vector<char>& cells,
                    const std::vector<MapLegend>& legend) {
  const unsigned heads = geometry.heads == 1 ? 1 : 2;
  const unsigned cylinders = (geometry.track_sides + heads - 1) / heads;
  const std::string indent(7, ' ');
  // One header line per digit of the largest cylinder number, highest first.
  unsigned digits = 1;
  for (unsigned n = cylinders > 0 ? cylinders - 1 : 0; n >= 10; n /= 10) ++digits;
  console.WriteText("Sektorkarte (Zeilen: Kopf und Sektor, Spalten: Zylinder)\n");
  for (unsigned d = digits; d-- > 0;) {
    unsigned scale = 1;
    for (unsigned i = 0; i < d; ++i) scale *= 10;
    std::string line = indent;
    for (unsigned c = 0; c < cylinders; ++c) {
      line += c < scale && d > 0 ? ' ' : static_cast<char>('0' + c / scale % 10);
    }
    console.WriteText(line + "\n");
  }
  for (unsigned head = 0; head < heads; ++head) {
    for (unsigned sector = 1; sector <= geometry.sectors; ++sector) {
      char label[32];
      std::snprintf(label, sizeof label, "K%u S%02u ", head, sector);
      std::string line = label;
      for (unsigned c = 0; c < cylinders; ++c) {
        const unsigned side = heads == 1 ? c : c * 2 + head;
        line +=
            side < geometry.track_sides ? cells[size_t{side} * geometry.sectors + sector - 1] : ' ';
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

void WriteProgressLine(Console& console, bool terminal, std::string_view text) {
  if (terminal) {
    // Cleared to the line's end, so a shorter line leaves nothing behind.
    console.WriteText("\r");
    console.WriteText(text);
    console.WriteText("\x1b[K");
  } else {
    console.WriteText(text);
    console.WriteText("\n");
  }
}

std::string Elapsed(uint32_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  }
  return text;
}

}  // namespace trax
