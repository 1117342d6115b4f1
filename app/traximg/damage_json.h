#pragma once

#include <string>

#include "image/fat_damage.h"
#include "image/unread_sectors.h"
#include "text/json.h"

namespace trax {

// The object `damage --json` writes for a report (made in damage.cpp), for
// records that carry a disk's damage in the same words. `map`: the map's
// path as given, or nullptr when the markers told the unread sectors.
json::Value DamageReportJson(const std::string& path, const std::string* map,
                             const UnreadSectors& unread, const DamageReport& report);

}  // namespace trax
