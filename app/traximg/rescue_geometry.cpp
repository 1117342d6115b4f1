#include "app/traximg/rescue_geometry.h"

#include <optional>

#include "app/copy_limits.h"
#include "app/traximg/report.h"
#include "floppy/bios_track.h"
#include "image/bpb.h"
#include "util/program_end.h"

namespace trax {

namespace {

// The geometry a boot sector gives, with the refusals of a disk copy.
std::optional<Geometry> GeometryOfBootSector(const uint8_t* boot) {
  const Bpb bpb = ReadBpb(boot);
  if (CheckDiskGeometry(bpb) != DiskGeometry::kCopyable) return std::nullopt;
  return GeometryOfBpb(bpb);
}

[[noreturn]] void BootSectorFailure(Console& errors, const char* what,
                                    const std::string& drive_name) {
  errors.WriteErrorText(what);
  errors.WriteErrorName(drive_name);
  errors.WriteErrorText(
      "\nMit --size KB nimmt traximg rescue die Geometrie aus der Größentabelle statt aus dem "
      "Bootsektor.\n");
  EndProgram(kExitSectorsUnreadable);
}

}  // namespace

RescueGeometry FindRescueGeometry(Platform& platform, Console& errors, uint8_t drive,
                                  const std::string& drive_name, const DiskFormat* size,
                                  bool resume, RescueImage& image) {
  if (size != nullptr) return {size->geometry, {}};
  uint8_t image_boot[kSectorBytes] = {};
  if (resume && image.HoldsBootSector()) {
    std::optional<Geometry> geometry;
    if (image.ReadBootSector(image_boot)) geometry = GeometryOfBootSector(image_boot);
    if (!geometry) {
      errors.WriteErrorText("Ungültiger Bootsektor im Diskettenabzug ");
      errors.WriteErrorName(image.path());
      errors.WriteErrorText(
          "\nMit --size KB nimmt traximg rescue die Geometrie aus der Größentabelle.\n");
      EndProgram(kExitSectorsUnreadable);
    }
    return {*geometry, {}};
  }
  std::vector<uint8_t> boot(kCopyBufferBytes);
  if (BiosReadTrack(platform.drives, boot.data(), drive, 0, 0, 1) != 0) {
    BootSectorFailure(errors, "Der Bootsektor ist nicht lesbar auf Laufwerk ", drive_name);
  }
  switch (CheckDiskGeometry(ReadBpb(boot.data()))) {
    case DiskGeometry::kCopyable:
      break;
    case DiskGeometry::kInvalid:
      BootSectorFailure(errors, "Ungültiger Bootsektor auf Laufwerk ", drive_name);
    case DiskGeometry::kUnsupported:
      BootSectorFailure(errors, "Nicht unterstütztes Diskettenformat auf Laufwerk ", drive_name);
  }
  boot.resize(kSectorBytes);
  return {GeometryOfBpb(ReadBpb(boot.data())), boot};
}

}  // namespace trax
