#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geometry/geometry.h"
#include "platform/console.h"

namespace trax {

// The console dialogue that both copy directions share. Texts go through
// WriteText, file and drive names through WriteName.

// `from`, "   ->   ", `to`, then the request to insert a disk into `drive`
// and press ENTER, and the empty line after it.
void WriteCopyHeader(Console& console, std::string_view from, std::string_view to,
                     std::string_view drive);

// The three geometry lines: the tracks shown (track sides div heads, as
// the boot sector counts them), sectors per track, heads.
void WriteGeometry(Console& console, const Geometry& geometry);

// Steps back over the previous progress text and names the track side about
// to be transferred: its head and cylinder (Geometry::PlaceOf), 23 visible
// characters, no line end.
void WriteProgress(Console& console, const Geometry& geometry, uint16_t track_side);

// Steps back over the last progress text and covers it with the closing
// text, then leaves an empty line.
void WriteCompletion(Console& console);

// Ends the progress line, leaves an empty line, writes `text` and the drive
// name on one line and two empty lines after it, and ends the program with
// exit value 100. Used for drive failures and for disks the copy refuses.
[[noreturn]] void DriveFailure(Console& console, std::string_view text, const std::string& drive);

// `value` in decimal, right-aligned in `width` columns (wider when needed).
std::string RightAligned(unsigned value, int width);

}  // namespace trax
