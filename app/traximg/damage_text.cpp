#include "app/traximg/damage_text.h"

#include <cstdio>

namespace trax {

namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

std::string Padded(std::string text, size_t width, bool right) {
  size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters >= width) return text;
  return right ? std::string(width - characters, ' ') + text
               : text + std::string(width - characters, ' ');
}

// Control characters (C0, DEL and C1) as "?"; everything else as it is.
std::string Printable(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

std::string AreaWords(const UnreadSectorOwner& u) {
  switch (u.area) {
    case DamageArea::kBoot:
      return "Bootsektor";
    case DamageArea::kReserved:
      return "reserviert";
    case DamageArea::kFat:
      return "FAT " + Number(u.fat_copy);
    case DamageArea::kRoot:
      return "Stammverzeichnis";
    case DamageArea::kData:
      return u.cluster == 0 ? "Daten" : "Cluster " + Number(u.cluster);
    case DamageArea::kOutside:
      return "außerhalb";
    case DamageArea::kUnknown:
      break;
  }
  return "unbekannt";
}

std::string OwnerWords(const UnreadSectorOwner& u) {
  switch (u.kind) {
    case DamageKind::kFile:
      return "Datei " + Printable(u.owner) + (u.slack ? " (hinter dem Dateiende)" : "");
    case DamageKind::kDirectory:
      return "Verzeichnis " + Printable(u.owner);
    case DamageKind::kFree:
      return "frei";
    case DamageKind::kBad:
      return "als fehlerhaft markiert";
    case DamageKind::kLost:
      return "belegt, ohne bekannten Eintrag";
    case DamageKind::kUnknown:
      return "unbekannt (FAT-Eintrag unlesbar)";
    case DamageKind::kNone:
      break;
  }
  return "";
}

// "0-511, 2560-2999": first and last byte of each range.
std::string Ranges(const std::vector<ByteRange>& ranges) {
  std::string out;
  for (const ByteRange& r : ranges) {
    if (!out.empty()) out += ", ";
    out += Number(r.offset) + "-" + Number(r.offset + r.length - 1);
  }
  return out;
}

std::string Plural(uint64_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string DamageTable(const DamageReport& report) {
  std::string out = " Sektor  Zyl Kopf Sek  Bereich           Besitzer\n";
  for (const UnreadSectorOwner& u : report.unread) {
    std::string line = Padded(Number(u.sector), 7, true) + "  ";
    if (u.place) {
      line += Padded(Number(u.place->cylinder), 3, true) + Padded(Number(u.place->head), 5, true) +
              Padded(Number(u.place->sector_number), 4, true);
    } else {
      line += Padded("?", 3, true) + Padded("?", 5, true) + Padded("?", 4, true);
    }
    line += "  " + Padded(AreaWords(u), 16, false) + "  " + OwnerWords(u);
    if (u.data_error) line += " [Datenfehler: gelesen, Bytes zweifelhaft]";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string DamageSummary(const DamageReport& report) {
  size_t doubtful = 0;
  for (const UnreadSectorOwner& u : report.unread) doubtful += u.data_error;
  std::string sectors = Plural(report.unread.size() - doubtful, "Sektor", "Sektoren") + " unlesbar";
  if (doubtful > 0) sectors += ", " + Plural(doubtful, "Sektor", "Sektoren") + " mit Datenfehler";
  return sectors + ", " + Plural(report.files.size(), "Datei", "Dateien") + " betroffen, " +
         Plural(report.LostBytes(), "Byte", "Bytes") + " verloren.\n";
}

std::string DamagedFileLines(const DamageReport& report, size_t max_files) {
  std::string out;
  size_t shown = 0;
  for (const DamagedFile& f : report.files) {
    if (shown == max_files) {
      const size_t more = report.files.size() - shown;
      out += "   und " + Plural(more, "weitere Datei", "weitere Dateien") + "\n";
      break;
    }
    ++shown;
    std::string line = "   " + Printable(f.path) + ": " + Number(f.lost_bytes) + " von " +
                       Plural(f.size, "Byte", "Bytes") + " verloren";
    if (!f.ranges.empty()) line += " (Bytes " + Ranges(f.ranges) + ")";
    if (f.doubtful_bytes > 0) {
      line += ", " + Number(f.doubtful_bytes) + " zweifelhaft (Bytes " + Ranges(f.doubtful_ranges) +
              ")";
    }
    if (!f.chain_known) line += "; Clusterkette unbekannt, weitere Teile ungewiss";
    out += line + "\n";
  }
  for (const DamagedDirectory& d : report.directories) {
    std::string line = "   Verzeichnis " + Printable(d.path) + ": " +
                       Plural(d.unread_sectors, "Sektor", "Sektoren") + " unlesbar";
    if (d.entries_unknown) line += ", Einträge unbekannt";
    out += line + "\n";
  }
  if (!report.fat_unread.empty()) {
    out += report.fat_usable
               ? "   FAT: " + Plural(report.fat_unread.size(), "Sektor", "Sektoren") +
                     " unlesbar, jeder in einer anderen Kopie gelesen\n"
               : "   FAT: " + Plural(report.fat_unread.size(), "Sektor", "Sektoren") +
                     " unlesbar, nicht jeder in einer anderen Kopie: Ketten dort unbekannt\n";
  }
  return out;
}

std::string LayoutLine(const DamageReport& report) {
  switch (report.layout_source) {
    case LayoutSource::kBootSector:
      return "";
    case LayoutSource::kStandardFormat:
      return "Bootsektor unlesbar: Aufbau des Standardformats von " +
             Number(report.layout->total_sectors / 2) + " KB angenommen.\n";
    case LayoutSource::kNone:
      break;
  }
  return report.boot_sector_readable
             ? "Der Bootsektor beschreibt kein FAT12-Dateisystem: Bereiche unbekannt.\n"
             : "Bootsektor unlesbar, kein Standardformat dieser Größe: Bereiche unbekannt.\n";
}

}  // namespace trax
