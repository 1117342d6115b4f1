#include <string>

#include "app/image_note.h"
#include "app/traximg/names.h"
#include "app/traximg/traximg.h"
#include "image/bpb.h"
#include "image/disk_image.h"
#include "messages/messages.h"
#include "util/le.h"

namespace trax {

namespace {

constexpr size_t kDirEntryBytes = 32;
constexpr uint8_t kEntryEnd = 0x00;  // this entry and all after it are unused
constexpr uint8_t kEntryDeleted = 0xE5;
constexpr uint8_t kLongNamePart = 0x0F;  // attributes of a long name's piece

std::string Number(int64_t value) { return std::to_string(value); }

void Line(Console& console, const std::string& label, const std::string& text) {
  std::string padded = label;
  // Labels are ASCII but for "ü"/"ö"/"ß" (two bytes each in UTF-8).
  size_t width = 0;
  for (unsigned char c : padded) width += (c & 0xC0) != 0x80;
  if (width < 20) padded.append(20 - width, ' ');
  console.WriteText(padded + text + "\r\n");
}

// "0-2, 4, 7-159": the track sides of [0, count) for which `pick` holds.
template <typename Pick>
std::string SideRanges(int count, Pick pick) {
  std::string out;
  for (int n = 0; n < count;) {
    if (!pick(n)) {
      ++n;
      continue;
    }
    int last = n;
    while (last + 1 < count && pick(last + 1)) ++last;
    if (!out.empty()) out += ", ";
    out += Number(n);
    if (last > n) {
      out += '-';
      out += Number(last);
    }
    n = last + 1;
  }
  return out;
}

void WriteFormat(Console& console, DiskImageDir& image, const Bpb& b) {
  const int64_t disk_bytes = static_cast<int64_t>(b.total_sectors) * b.bytes_per_sector;
  if (image.ImageKind == kKindCompressed) {
    const CompressedHeader& h = image.CompressedHeader;
    std::string text = "komprimiert, Revision " + Number(h.Revision);
    if (h.Revision == 22) text += " (kurzer Vorspann)";
    Line(console, "Format:", text);
    if (h.TextLength > 0) {
      console.WriteText("Text im Vorspann:   \"");
      console.WriteText(
          ImageNameText(std::string(reinterpret_cast<const char*>(h.Text), h.TextLength)));
      console.WriteText("\"\r\n");
    }
    Line(console, "Letzter Zylinder:", Number(h.LastCylinder));
    const int sides = image.TrackCount();
    auto stored = [&](int n) { return n == 0 || h.TrackMap[n] != 0; };
    int count = 0;
    for (int n = 0; n < sides; ++n) count += stored(n);
    Line(console, "Gespeichert:", Number(count) + " von " + Number(sides) + " Spurseiten");
    if (count < sides) {
      Line(console, "Nicht gespeichert:", SideRanges(sides, [&](int n) {
                                            return !stored(n);
                                          }) + " (gelesen als 0xF6)");
    }
    return;
  }
  std::string text = "Rohformat";
  if (image.DataOffset > 0) {
    text += " hinter einem Vorspann von " + Number(image.DataOffset) + " Bytes";
  }
  if (image.ImageKind == kKindRawShort) {
    const int64_t missing = disk_bytes - (image.GetSize() - image.DataOffset);
    text += ", Datei um " + Number(missing) + " Bytes kürzer als die Diskette";
  }
  Line(console, "Format:", text);
  Line(console, "Überzählige Bytes:", Number(image.TrailingBytes));
}

void WriteGeometry(Console& console, DiskImageDir& image, const Bpb& b) {
  Line(console, "Spuren:", Number(image.TrackCount() / b.heads));
  Line(console, "Seiten:", Number(b.heads));
  Line(console, "Sektoren pro Spur:", Number(b.sectors_per_track));
  Line(console, "Bytes pro Sektor:", Number(b.bytes_per_sector));
  Line(console, "Sektoren:", Number(b.total_sectors));
  Line(console, "Spurseiten:",
       Number(image.TrackCount()) + " zu je " + Number(image.TrackSize()) + " Bytes");
  std::string fat = Number(b.fat_count) + (b.fat_count == 1 ? " Kopie" : " Kopien") + " zu je " +
                    Number(b.sectors_per_fat) + " Sektoren, ";
  if (b.fat_count == 1) {
    fat += "nichts zu vergleichen";
  } else {
    fat += "die ersten " + Number(image.FatSize()) + " Bytes jeder Kopie stimmen überein";
  }
  Line(console, "FAT:", fat);
}

std::string Attributes(uint8_t a) {
  const char letters[] = "RHSVDA";
  std::string out;
  for (int bit = 0; bit < 6; ++bit) out += (a & (1 << bit)) ? letters[bit] : '-';
  return out;
}

std::string TwoDigits(unsigned v) {
  std::string digits = std::to_string(v);
  return digits.size() < 2 ? std::string(1, '0') + digits : digits;
}

void WriteRootDir(Console& console, DiskImageDir& image, const Bpb& b) {
  const size_t entries = std::min<size_t>(b.root_entries, kRootDirBufferBytes / kDirEntryBytes);
  std::string lines;
  int used = 0;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = image.RootDirBuffer + i * kDirEntryBytes;
    if (e[0] == kEntryEnd) break;
    if (e[0] == kEntryDeleted || e[11] == kLongNamePart) continue;
    ++used;
    const uint16_t time = LoadLe16(e + 22);
    const uint16_t date = LoadLe16(e + 24);
    std::string name = ImageNameText(DirEntryName(e));
    size_t width = 0;
    for (unsigned char c : name) width += (c & 0xC0) != 0x80;
    if (width < 13) name.append(13 - width, ' ');
    std::string size = Number(LoadLe32(e + 28));
    if (size.size() < 10) size = std::string(10 - size.size(), ' ') + size;
    lines += "   " + name + Attributes(e[11]) + size + "  " + TwoDigits(date & 31u) + "." +
             TwoDigits((date >> 5) & 15u) + "." + Number(1980 + (date >> 9)) + "  " +
             TwoDigits(time >> 11) + ":" + TwoDigits((time >> 5) & 63u) + ":" +
             TwoDigits((time & 31u) * 2) + "\r\n";
  }
  Line(console, "Stammverzeichnis:",
       Number(b.root_entries) + " Einträge, davon " + Number(used) + " belegt");
  if (used == 0) return;
  console.WriteText("   Name         Attrib     Größe  Datum       Zeit\r\n");
  console.WriteText(lines);
}

}  // namespace

void ImageInfo(Platform& platform, const std::vector<std::string>& operands) {
  Console& console = platform.console;
  const std::string path = platform.files.FullPath(operands[0]);
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  uint16_t size_kb = 1440;                      // used by the container only when it creates
  image.Init(operands[0], kOpenRead, size_kb);  // the kernel resolves the name
  if (image.Status != 0) {
    const int16_t info = image.ErrorInfo;
    WriteImageNote(console, image, path);
    image.Done();
    FatalError(console, info, path);
  }
  const Bpb b = ReadBpb(image.BootSector);
  console.WriteText("Diskettenabzug:     ");
  console.WriteName(path);
  console.WriteText("\r\n");
  WriteFormat(console, image, b);
  WriteGeometry(console, image, b);
  WriteRootDir(console, image, b);
  image.Done();
  if (image.Status != 0) FatalError(console, image.ErrorInfo, path);
}

}  // namespace trax
