#pragma once

#include <cstddef>
#include <string>

#include "image/fat_damage.h"

namespace trax {

// The words of a damage report, shared by `damage` and rescue's final
// report. Paths and names are UTF-8 with control characters shown as "?",
// so a disk cannot send control sequences to the terminal.

// The table: a header, then one line per unread sector (sector, cylinder,
// head, sector number, area, owner).
std::string DamageTable(const DamageReport& report);

// "3 Sektoren unlesbar, 2 Dateien betroffen, 1536 Bytes verloren."
std::string DamageSummary(const DamageReport& report);

// One line per damaged file (path, bytes lost of its size, the ranges),
// then per damaged directory; at most `max_files` files, then how many more.
std::string DamagedFileLines(const DamageReport& report, size_t max_files);

// The layout's source, when it is not the boot sector: a line saying so.
std::string LayoutLine(const DamageReport& report);

}  // namespace trax
