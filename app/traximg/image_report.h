#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/traximg/disk_content.h"
#include "geometry/geometry.h"
#include "image/boot_sector.h"
#include "image/bpb.h"
#include "image/disk_image.h"
#include "platform/platform.h"
#include "text/json.h"

namespace trax {

// Everything `traximg info` tells about one image, gathered before anything
// is printed, so an image that fails halfway prints nothing but its failure.

struct RootEntryReport {
  std::string name;  // code page 437 bytes, as StoredShortName gives them
  uint8_t attributes;
  uint32_t size;
  uint16_t date;  // packed as in the directory entry
  uint16_t time;
};

struct ImageReport {
  std::string path;  // the name as given
  std::string full_path;
  // Why the image failed, when it did and its file shows it.
  ImageFailure failure = ImageFailure::kNone;
  int64_t failure_file_bytes = 0;
  int16_t kind = kKindUnknown;
  int32_t header_bytes = 0;
  int64_t trailing_bytes = 0;
  int64_t missing_bytes = 0;
  CompressedHeader compressed;
  int stored_track_sides = 0;            // of the disk's track sides, for a compressed image
  ImdSummary imd;                        // for an IMD
  std::vector<uint32_t> unread_sectors;  // of an IMD, in disk order from 0
  Bpb bpb{};
  uint8_t media = 0;
  std::string oem_name;  // code page 437, trailing blanks cut
  std::optional<ExtendedBootFields> extended;
  Geometry geometry;  // of the boot sector: the image's track sides
  uint16_t track_size = 0;
  uint16_t fat_compared_bytes = 0;
  int fat_differing_copy = 0;  // counted from 1 (the first copy); 0 when all agree
  int32_t fat_first_difference = 0;
  int64_t free_bytes = 0;
  std::vector<RootEntryReport> root;
  bool content_complete = false;
  ContentChecksums content;  // bytes always; the sums when content_complete
};

// Opens the image for reading only, reads it whole and closes it again.
// Answers 0 and fills `report`, or the catalogue code of the failure.
int16_t GatherImageReport(Platform& platform, const std::string& path, ImageReport& report);

// The object `info --json` writes for the report (made in info.cpp), for
// other records that describe an image in the same words.
json::Value ImageReportJson(const ImageReport& report);

}  // namespace trax
