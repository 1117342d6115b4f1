/*
 * Builds the console text of a copy and, when a drive fails, ends the program. A copy uses it in a
 * fixed order: header, geometry, one progress text for each track side, then the completion.
 * Progress and completion start with the same run of backspaces, which relies on the cursor
 * standing right behind the previous text, so nothing else may be written to that line in between.
 */
#include "app/copy_console.h"

#include "geometry/geometry.h"
#include "util/program_end.h"

namespace trax {

namespace {
constexpr uint16_t kDriveFailureExitValue = 100;
// Exactly the width of one progress text, so each rewrite covers the last.
constexpr std::string_view kBackOverProgress = "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";
// "Seite:" takes 6 columns, the head 3, the text up to "Spur:" 9, the cylinder 4 and the closing
// blank 1, which makes 23. A change to the text in WriteProgress has to change the backspaces and
// this number with it.
static_assert(kBackOverProgress.size() == 23);
}  // namespace

std::string RightAligned(unsigned value, int width) {
  std::string digits = std::to_string(value);
  // A number too wide is returned whole, not cut, which also keeps the subtraction below from
  // wrapping. With width 4, 79 becomes two blanks and "79".
  if (static_cast<int>(digits.size()) >= width) return digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

void WriteCopyHeader(Console& console, std::string_view from, std::string_view to,
                     std::string_view drive) {
  console.WriteName(from);
  console.WriteText("   ->   ");
  console.WriteName(to);
  console.WriteText("\r\n\r\n");
  console.WriteText("\r\n");
  console.WriteText("Legen Sie bitte eine formatierte Diskette in das Laufwerk ");
  console.WriteName(drive);
  console.WriteText("\r\n");
  console.WriteText("und drücken Sie <ENTER>:\r\n");
  console.WriteText("\r\n");
}

void WriteGeometry(Console& console, const Geometry& geometry) {
  const uint16_t heads = geometry.heads;
  // Heads of 0 show 0 tracks instead of dividing by zero; 160 track sides on 2 heads show 80.
  const auto tracks = static_cast<uint16_t>(heads == 0 ? 0 : geometry.track_sides / heads);
  const uint16_t sectors_per_track = geometry.sectors_per_track;
  console.WriteText("   *** Spuren:              " + RightAligned(tracks, 3) + "\r\n");
  console.WriteText("   *** Sektoren pro Spur:   " + RightAligned(sectors_per_track, 3) + "\r\n");
  console.WriteText("   *** Seiten:              " + RightAligned(heads, 3) + "\r\n");
}

void WriteProgress(Console& console, const Geometry& geometry, uint16_t track_side) {
  const TrackSidePlace place = geometry.PlaceOf(track_side);
  std::string text(kBackOverProgress);
  text +=
      "Seite:" + RightAligned(place.head, 3) + "  , Spur:" + RightAligned(place.cylinder, 4) + " ";
  console.WriteText(text);
}

void WriteCompletion(Console& console) {
  // The closing text has 32 characters, so it hides the 23 beneath it without padding.
  console.WriteText(std::string(kBackOverProgress) + "Wiederherstellung abgeschlossen.\r\n");
  console.WriteText("\r\n");
}

void DriveFailure(Console& console, std::string_view text, const std::string& drive) {
  console.WriteText("\r\n");
  console.WriteText("\r\n");
  console.WriteText(text);
  console.WriteName(drive);
  console.WriteText("\r\n\r\n\r\n");
  EndProgram(kDriveFailureExitValue);
}

}  // namespace trax
