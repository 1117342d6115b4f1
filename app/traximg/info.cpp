/*
 * Prints what is known of one or more images, as German text or as one JSON object a line.
 * ImageInfo parses the words and takes the paths in turn: GatherImageReport fills an ImageReport,
 * which WriteText or ReportJson then turns into output. The formatting functions read only the
 * finished report, never the image. A path that fails is reported and the next one is tried; at
 * the end the program exits with the code of the first failure.
 */
#include <cstdio>
#include <string>

#include "app/traximg/command_line.h"
#include "app/traximg/image_report.h"
#include "app/traximg/names.h"
#include "app/traximg/report.h"
#include "app/traximg/traximg.h"
#include "image/directory_entry.h"
#include "text/cp437.h"
#include "text/json.h"
#include "util/program_end.h"

namespace trax {

namespace {

constexpr int kOptionJson = 'j';
constexpr CommandOption kInfoOptions[] = {{kOptionJson, 0, "json"}};

// The one way counts become text here; sizes of unsigned 64-bit types are cast by the callers.
std::string Number(int64_t value) { return std::to_string(value); }

// Cuts the result at 31 characters; the longest format used here, a date, gives 10. Arguments the
// format does not name are ignored, so the defaults do no harm.
std::string Printed(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The upper half comes first: 0x1A2B3C4D gives "1A2B-3C4D".
std::string Serial(uint32_t serial) { return Printed("%04X-%04X", serial >> 16, serial & 0xFFFF); }
// ---- the text form ----

// Characters, not bytes: labels hold "ü", "ö", "ä", names any letter.
size_t Width(std::string_view utf8) {
  size_t width = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: "Größe" has 7 bytes but a
  // width of 5.
  for (char c : utf8) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

std::string Line(const std::string& label, const std::string& text) {
  std::string padded = label;
  const size_t width = Width(padded);
  // Texts start at column 20. A label that wide or wider gets no blank at all and would run into
  // its text, so new labels must stay shorter.
  if (width < 20) padded.append(20 - width, ' ');
  return padded + text + "\n";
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
    // Extends the run while the next side also matches; the bound is tested first, so `pick` is
    // never asked about `count` itself. With sides 0, 1, 2 and 4 picked, the first run ends at 2,
    // the loop goes on at 3, skips it, and 4 stands alone without a dash.
    int last = n;
    while (last + 1 < count && pick(last + 1)) ++last;
    if (!out.empty()) out += ", ";
    out += Number(n);
    if (last > n) out += '-' + Number(last);
    n = last + 1;
  }
  return out;
}

// Takes the raw code page 437 bytes of the image, not converted text. The quotes show where a text
// with blanks begins and ends.
std::string Quoted(const std::string& cp437) {
  std::string out(1, '"');
  out += ImageNameText(cp437);
  out += '"';
  return out;
}

// Chooses by kind: compressed, IMD, and raw for everything else, so a new kind would be printed as
// raw until it gets its own branch. The count of surplus bytes closes all three.
std::string FormatLines(const ImageReport& r) {
  std::string out;
  if (r.kind == kKindCompressed) {
    const CompressedHeader& h = r.compressed;
    std::string text = "komprimiert, Revision " + Number(h.Revision);
    if (h.Revision == 22) text += " (kurzer Vorspann)";
    out += Line("Format:", text);
    // The text is taken by its recorded length, not up to a zero byte.
    if (h.TextLength > 0) {
      out += Line("Text im Vorspann:",
                  Quoted(std::string(reinterpret_cast<const char*>(h.Text), h.TextLength)));
    }
    out += Line("Letzter Zylinder:", Number(h.LastCylinder));
    const int sides = r.geometry.track_sides;
    out += Line("Gespeichert:",
                Number(r.stored_track_sides) + " von " + Number(sides) + " Spurseiten");
    // Side 0 is left out of the list because GatherImageReport counts it as stored whatever the
    // map says; so the list and the count agree. With 158 of 160 stored and zeros in the map at 5
    // and 6, the line shows "5-6".
    if (r.stored_track_sides < sides) {
      out += Line("Nicht gespeichert:", SideRanges(sides, [&](int n) {
                                          return n != 0 && h.TrackMap[n] == 0;
                                        }) + " (gelesen als 0xF6)");
    }
  } else if (r.kind == kKindImd) {
    const ImdSummary& m = r.imd;
    out += Line("Format:", "IMD");
    if (!m.comment.empty()) out += Line("Kommentar:", Quoted(m.comment));
    std::string modes;
    // Bit n of the mask stands for mode n, so a mask of 5 (bits 0 and 2) prints "0, 2".
    for (int mode = 0; mode < kImdModes; ++mode) {
      if ((m.modes & (1u << mode)) == 0) continue;
      if (!modes.empty()) modes += ", ";
      modes += Number(mode);
    }
    out += Line("Modi:", modes);
    out += Line("Sektoren im IMD:", Number(m.normal) + " normal, " + Number(m.compressed) +
                                        " komprimiert, " + Number(m.unavailable) +
                                        " nicht verfügbar, " + Number(m.missing) + " fehlen");
    // One line for both marks, shown when either count is above zero; the other may then read 0.
    if (m.deleted + m.data_error > 0) {
      out += Line("Markiert:",
                  Number(m.deleted) + " gelöscht, " + Number(m.data_error) + " mit Datenfehler");
    }
    if (!m.boot_sector_read) {
      out += Line("Bootsektor:", "nicht gelesen; Geometrie aus den Spuren");
    }
    // Only the number is told here; the JSON form lists the sectors one by one.
    if (!r.unread_sectors.empty()) {
      out += Line("Nicht gelesen:",
                  Number(static_cast<int64_t>(r.unread_sectors.size())) + " Sektoren");
    }
  } else {
    std::string text = "Rohformat";
    if (r.header_bytes > 0)
      text += " hinter einem Vorspann von " + Number(r.header_bytes) + " Bytes";
    // The missing bytes are filled in for this kind alone.
    if (r.kind == kKindRawShort) {
      text += ", Datei um " + Number(r.missing_bytes) + " Bytes kürzer als die Diskette";
    }
    out += Line("Format:", text);
  }
  out += Line("Überzählige Bytes:", Number(r.trailing_bytes));
  return out;
}

// Draws on two sources: the boot sector's own fields and the geometry derived from them. Tracks
// are counted per head, track sides over all heads, so 80 tracks on 2 heads go with 160 track
// sides.
std::string GeometryLines(const ImageReport& r) {
  const Bpb& b = r.bpb;
  std::string out;
  out += Line("Spuren:", Number(r.geometry.Cylinders()));
  out += Line("Seiten:", Number(r.geometry.heads));
  out += Line("Sektoren pro Spur:", Number(b.sectors_per_track));
  out += Line("Bytes pro Sektor:", Number(b.bytes_per_sector));
  out += Line("Sektoren:", Number(b.total_sectors));
  out += Line("Spurseiten:",
              Number(r.geometry.track_sides) + " zu je " + Number(r.track_size) + " Bytes");
  return out;
}

// The extended block may be absent, and within it the label and the file system name may each be
// absent too. A missing block is said in words; a missing label or name just drops its line.
std::string BootSectorLines(const ImageReport& r) {
  std::string out = Line("OEM-Name:", Quoted(r.oem_name));
  if (r.extended) {
    out += Line("Seriennummer:", Serial(r.extended->serial));
    if (r.extended->volume_label)
      out += Line("Datenträgername:", Quoted(*r.extended->volume_label));
    if (r.extended->fs_type) out += Line("Dateisystem:", Quoted(*r.extended->fs_type));
  } else {
    out += Line("Seriennummer:", "keine (kein erweiterter Parameterblock)");
  }
  out += Line("Media-Byte:", Printed("0x%02X", r.media));
  return out;
}

std::string FatLines(const ImageReport& r) {
  const Bpb& b = r.bpb;
  std::string fat = Number(b.fat_count) + (b.fat_count == 1 ? " Kopie" : " Kopien") + " zu je " +
                    Number(b.sectors_per_fat) + " Sektoren, ";
  // The single copy must be tested first: it has no differing copy either, and the next branch
  // would claim an agreement that nothing was compared for.
  if (b.fat_count == 1) {
    fat += "nichts zu vergleichen";
  } else if (r.fat_differing_copy == 0) {
    // Names the number of bytes compared, because the result holds for that part of the FAT and no
    // more.
    fat += "die ersten " + Number(r.fat_compared_bytes) + " Bytes jeder Kopie stimmen überein";
  } else {
    fat += "die Kopien unterscheiden sich: Kopie " + Number(r.fat_differing_copy) +
           " weicht zuerst bei Byte " + Number(r.fat_first_difference) + " von Kopie 1 ab";
  }
  return Line("FAT:", fat) + Line("Frei laut FAT:", Number(r.free_bytes) + " Bytes");
}

std::string ContentLines(const ImageReport& r) {
  const std::string size = Number(static_cast<int64_t>(r.content.bytes)) + " Bytes";
  if (!r.content_complete) {
    // Two conditions make ContentComplete false. The short raw file is known by its kind, which
    // leaves the copy's refusal for the others.
    const char* why = r.kind == kKindRawShort ? "die Datei ist kürzer als die Diskette"
                                              : "trax schreibt diesen Abzug auf keine Diskette";
    return Line("Inhalt:", size + ", keine Prüfsummen (" + why + ")");
  }
  return Line("Inhalt:", size) + Line("CRC32:", r.content.crc32) + Line("MD5:", r.content.md5) +
         Line("SHA-1:", r.content.sha1) + Line("SHA-256:", r.content.sha256);
}

// One place per attribute bit, lowest first, with a dash where it is clear: 0x21 sets bits 0 and 5
// and gives "R----A". Bits 6 and 7 are not shown.
std::string Attributes(uint8_t a) {
  const char letters[] = "RHSVDA";
  std::string out;
  for (int bit = 0; bit < 6; ++bit) out += (a & (1 << bit)) ? letters[bit] : '-';
  return out;
}

std::string RootLines(const ImageReport& r) {
  std::string out =
      Line("Stammverzeichnis:", Number(r.bpb.root_entries) + " Einträge, davon " +
                                    Number(static_cast<int64_t>(r.root.size())) + " belegt");
  // An empty root gets the count line but no table heading.
  if (r.root.empty()) return out;
  // The columns match the rows below: 3 blanks, 13 for the name, 6 for the attributes, 10 for the
  // size, 2 blanks, 10 for the date, 2 blanks, then the time. A change of one width must be made
  // in both places.
  out += "   Name         Attrib     Größe  Datum       Zeit\n";
  for (const RootEntryReport& e : r.root) {
    std::string name = ImageNameText(e.name);
    const size_t width = Width(name);
    // Padded by characters, since a letter such as "Ä" takes two bytes once converted. A short
    // name with its dot has at most 12, which leaves a blank before the attributes.
    if (width < 13) name.append(13 - width, ' ');
    std::string size = Number(e.size);
    // Right-aligned. The largest 32-bit size, 4294967295, has just the 10 digits the column holds.
    if (size.size() < 10) size = std::string(10 - size.size(), ' ') + size;
    const DosDate date = DecodeDosDate(e.date);
    out += "   " + name + Attributes(e.attributes) + size + "  " +
           Printed("%02u.%02u.%04u", date.day, date.month, date.year) + "  " + IsoTime(e.time) +
           "\n";
  }
  return out;
}

void WriteText(Console& console, const ImageReport& r) {
  // Padded by hand to the 20 columns of Line, which cannot be used here because the path goes out
  // through WriteName.
  console.WriteText("Diskettenabzug:     ");
  console.WriteName(r.full_path);
  // This line end closes the path's line; the parts then follow in the order of the list.
  std::string text(1, '\n');
  for (const std::string& part : {FormatLines(r), GeometryLines(r), BootSectorLines(r), FatLines(r),
                                  ContentLines(r), RootLines(r)}) {
    text += part;
  }
  console.WriteText(text);
}

// ---- the JSON form: keys and meanings are stable, more may be added ----

using json::Value;

// Keeps apart what the disk does not have (null) and what it has but left empty ("").
Value Nullable(const std::optional<std::string>& cp437) {
  return cp437 ? Value(Cp437ToUtf8(*cp437)) : Value();
}

// Gives the same top-level keys for every kind of image; a section that does not apply is null
// instead of left out, so a reader need not test whether the key exists.
Value ReportJson(const ImageReport& r) {
  const Bpb& b = r.bpb;
  Value j = Value::Object({{"path", r.path},
                           {"format", r.kind == kKindCompressed ? "compressed"
                                      : r.kind == kKindImd      ? "imd"
                                                                : "raw"},
                           {"header_bytes", r.header_bytes},
                           {"trailing_bytes", r.trailing_bytes},
                           {"missing_bytes", r.missing_bytes}});
  if (r.kind == kKindCompressed) {
    const CompressedHeader& h = r.compressed;
    // Revision 22 marks the short header. Its revision and text become null here, while the text
    // form prints the number with a remark.
    const bool short_header = h.Revision == 22;
    j.Set("compressed",
          Value::Object(
              {{"revision", short_header ? Value() : Value(h.Revision)},
               {"text", short_header ? Value()
                                     : Value(Cp437ToUtf8(std::string(
                                           reinterpret_cast<const char*>(h.Text), h.TextLength)))},
               {"stored_track_sides", r.stored_track_sides}}));
  } else {
    j.Set("compressed", nullptr);
  }
  if (r.kind == kKindImd) {
    const ImdSummary& m = r.imd;
    Value modes = Value::Array();
    for (int mode = 0; mode < kImdModes; ++mode) {
      if ((m.modes & (1u << mode)) != 0) modes.Append(mode);
    }
    // The sector numbers count from 0 in disk order, as GatherImageReport collected them.
    Value unread = Value::Array();
    for (const uint32_t sector : r.unread_sectors) unread.Append(sector);
    j.Set("imd", Value::Object({{"comment", Cp437ToUtf8(m.comment)},
                                {"modes", modes},
                                {"sectors", Value::Object({{"normal", m.normal},
                                                           {"compressed", m.compressed},
                                                           {"deleted", m.deleted},
                                                           {"data_error", m.data_error},
                                                           {"unavailable", m.unavailable},
                                                           {"missing", m.missing}})},
                                {"boot_sector_read", m.boot_sector_read},
                                {"unread_sectors", unread}}));
  } else {
    j.Set("imd", nullptr);
  }
  j.Set("geometry", Value::Object({{"bytes_per_sector", b.bytes_per_sector},
                                   {"sectors_per_track", b.sectors_per_track},
                                   {"heads", b.heads},
                                   {"cylinders", r.geometry.Cylinders()},
                                   {"total_sectors", b.total_sectors},
                                   {"track_sides", r.geometry.track_sides}}));
  j.Set("boot_sector",
        Value::Object({{"oem_name", Cp437ToUtf8(r.oem_name)},
                       {"volume_label", r.extended ? Nullable(r.extended->volume_label) : Value()},
                       {"serial", r.extended ? Value(Serial(r.extended->serial)) : Value()},
                       {"fs_type", r.extended ? Nullable(r.extended->fs_type) : Value()},
                       {"media", r.media}}));
  j.Set("fat", Value::Object({{"copies", b.fat_count},
                              {"identical", r.fat_differing_copy == 0},
                              {"free_bytes", r.free_bytes},
                              {"first_difference",
                               r.fat_differing_copy == 0
                                   ? Value()
                                   : Value::Object({{"copy", r.fat_differing_copy},
                                                    {"offset", r.fat_first_difference}})}}));
  Value root = Value::Array();
  for (const RootEntryReport& e : r.root) {
    root.Append(Value::Object({{"name", Cp437ToUtf8(e.name)},
                               {"attributes", e.attributes},
                               {"size", e.size},
                               {"date", IsoDate(e.date)},
                               {"time", IsoTime(e.time)}}));
  }
  j.Set("root", root);
  // Checksums that were not computed become null, while `bytes` below is given in either case.
  auto sum = [&](const std::string& hex) { return r.content_complete ? Value(hex) : Value(); };
  j.Set("disk", Value::Object({{"bytes", r.content.bytes},
                               {"crc32", sum(r.content.crc32)},
                               {"md5", sum(r.content.md5)},
                               {"sha1", sum(r.content.sha1)},
                               {"sha256", sum(r.content.sha256)}}));
  return j;
}

// The fixed names of the causes a script can test for; null where only the
// code is known.
Value ReasonJson(ImageFailure failure) {
  // Without a default, a compiler that warns about unhandled enumerators points here when a cause
  // is added. The raw, compressed and IMD cuts share "truncated", so a script cannot tell them
  // apart by the reason.
  switch (failure) {
    case ImageFailure::kNone:
      break;
    case ImageFailure::kEmpty:
      return Value("empty");
    case ImageFailure::kTooShort:
      return Value("too_short");
    case ImageFailure::kNotAnImage:
      return Value("not_an_image");
    case ImageFailure::kCompressedCut:
    case ImageFailure::kRawCutInFat:
    case ImageFailure::kRawCutInRoot:
    case ImageFailure::kRawCut:
      return Value("truncated");
    case ImageFailure::kUnreadable:
      return Value("unreadable");
    case ImageFailure::kImdCut:
      return Value("truncated");
    case ImageFailure::kImdMode:
      return Value("imd_mode");
    case ImageFailure::kImdCylinder:
      return Value("imd_cylinder");
    case ImageFailure::kImdHead:
      return Value("imd_head");
    case ImageFailure::kImdSectorCount:
      return Value("imd_sector_count");
    case ImageFailure::kImdSizeCode:
      return Value("imd_size_code");
    case ImageFailure::kImdSectorSize:
      return Value("imd_sector_size");
    case ImageFailure::kImdSectorNumber:
      return Value("imd_sector_number");
    case ImageFailure::kImdSectorTwice:
      return Value("imd_sector_twice");
    case ImageFailure::kImdTrackTwice:
      return Value("imd_track_twice");
    case ImageFailure::kImdRecordKind:
      return Value("imd_record_kind");
    case ImageFailure::kImdGeometry:
      return Value("imd_geometry");
  }
  return Value();
}

Value ErrorJson(const ImageReport& report, int16_t code, const std::optional<FailureWords>& words) {
  // Codes are unsigned 16-bit numbers carried in a signed type: -1 here becomes 65535. The exit
  // status is derived from the unsigned value too.
  const auto value = static_cast<uint16_t>(code);
  return Value::Object(
      {{"path", report.path},
       {"error", Value::Object({{"code", value},
                                {"status", ExitStatus(value)},
                                {"message", FailureMessage(code, report.full_path, words)},
                                {"reason", ReasonJson(report.failure)}})}});
}

// One object a line, UTF-8 whatever the locale: written as bytes. A file
// name that is not UTF-8 gets U+FFFD where it breaks.
void WriteJsonLine(Console& console, const Value& j) { console.WriteName(j.Line() + "\n"); }

}  // namespace

// Makes the file-local ReportJson reachable, so other records cannot drift from what `info --json`
// writes.
json::Value ImageReportJson(const ImageReport& report) { return ReportJson(report); }

void ImageInfo(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  const ParsedWords parsed = ParseWords(console, words, kInfoOptions);
  if (parsed.operands.empty()) WrongCommandLine(console, "info: kein Abzug angegeben");
  const bool json = parsed.Has(kOptionJson);

  int16_t first_failure = 0;
  bool shown = false;  // text reports are parted by an empty line
  for (const std::string& path : parsed.operands) {
    // Made anew for each path, so no field of an earlier image can show up in a later report.
    ImageReport report;
    const int16_t code = GatherImageReport(platform, path, report);
    if (code != 0) {
      // Later failures are reported as well but leave the exit code alone.
      if (first_failure == 0) first_failure = code;
      const std::optional<FailureWords> cause =
          ImageFailureWords(report.failure, report.failure_file_bytes);
      ReportFailure(console, code, report.full_path, cause);
      // In JSON mode a failed image gets an object too, so there is one line per path, in the
      // order given.
      if (json) WriteJsonLine(console, ErrorJson(report, code, cause));
      continue;
    }
    if (json) {
      WriteJsonLine(console, ReportJson(report));
    } else {
      // The blank line goes before a report and only if one was already shown, so a failed first
      // path leaves none at the top and the last report has none after it.
      if (shown) console.WriteText("\n");
      WriteText(console, report);
      shown = true;
    }
  }
  // Still 0 if every image was read. The cast turns the signed code back into its unsigned form,
  // as in ErrorJson.
  EndProgram(static_cast<uint16_t>(first_failure));
}

}  // namespace trax
