#include "app/copy.h"
#include "app/copy_console.h"
#include "app/copy_limits.h"
#include "app/drive_claim.h"
#include "app/entry.h"
#include "app/image_note.h"
#include "floppy/bios_track.h"
#include "geometry/geometry.h"
#include "image/bpb.h"
#include "image/disk_image.h"
#include "messages/messages.h"
#include "util/upper_name.h"

namespace trax {

namespace {
constexpr uint16_t kNewImageSizeKB = 1440;  // used by the container only when it creates

// A or B, alone or with its colon. A name that merely begins with one
// (BACKUP.IMG) is a file the user meant to copy, and taking it for drive B:
// would overwrite that disk.
bool IsDriveName(const std::string& upper) {
  return (upper.size() == 1 || (upper.size() == 2 && upper[1] == ':')) &&
         (upper[0] == 'A' || upper[0] == 'B');
}

}  // namespace

void ImageToDisk(Platform& platform, std::string source, std::string destination) {
  Console& console = platform.console;

  const std::string given = destination;
  destination = UpperName(destination);
  if (!IsDriveName(destination)) {
    // A wrong command line, never a silent success a script would trust.
    console.WriteErrorText("Das Ziel ");
    console.WriteErrorName(given);
    console.WriteErrorText(
        " ist kein Laufwerk (A: oder B:); ein Diskettenabzug wird mit cp kopiert.\r\n");
    ShowUsage(console);
  }
  const auto drive = static_cast<uint8_t>(destination[0] - 'A');

  // The image name keeps its case: Linux names are case-sensitive.
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  uint16_t size_kb = kNewImageSizeKB;
  // Opened by the name as given, so the kernel resolves it; the messages
  // show the full path.
  image.Init(source, kOpenRead, size_kb);
  if (image.Status != 0) {
    WriteImageNote(console, image, platform.files.FullPath(source));
    WriteImageFailure(console, image, platform.files.FullPath(source));
    FatalError(console, image.ErrorInfo, platform.files.FullPath(source));
  }
  // Writing the image onto itself would overwrite sides not yet read.
  if (DriveIsFile(platform.drives, drive, platform.files.Identity(image.Handle))) {
    RefuseSelfCopy(console, image.FullName, destination);
  }
  ClaimDrive(platform, console, drive, destination, true);

  const Bpb bpb = ReadBpb(image.BootSector);
  const Geometry geometry = GeometryOfBpb(bpb);
  const uint16_t track_sides = geometry.track_sides;
  // An image the drive cannot take whole (other than 512-byte sectors, track
  // sides beyond the container's table) is refused before the prompt, as the
  // container refuses an image it cannot use.
  if (!ImageFitsDisk(bpb, track_sides)) FatalError(console, kErrInvalidImage, image.FullName);
  const uint8_t sector_count = geometry.sectors_per_track;

  WriteUnreadNote(console, image);
  WriteCopyHeader(console, image.FullName, destination, destination);
  WriteGeometry(console, geometry);
  console.WriteText("\r\n");
  console.ReadLine();
  platform.drives.NoteImageBytes(drive, geometry.Bytes());

  // The first progress text has one blank more in front, so the 23
  // backspaces of every rewrite land on its "S".
  console.WriteText(" Seite:  0  , Spur:   0 ");
  for (uint16_t i = 0; i < track_sides; ++i) {
    WriteProgress(console, geometry, i);
    image.SelectTrack(static_cast<int16_t>(i));
    if (image.Status != 0) {
      image.ExplainFailure();
      WriteImageFailure(console, image, image.FullName);
      FatalError(console, image.ErrorInfo, image.FullName);
    }
    const TrackSidePlace place = geometry.PlaceOf(i);
    if (BiosWriteTrack(platform.drives, image.TrackBuffer, drive, place.head, place.cylinder,
                       sector_count) != 0) {
      DriveFailure(console, "Fehler beim Schreiben auf Laufwerk ", destination);
    }
    if (BiosVerifyTrack(platform.drives, drive, place.head, place.cylinder, sector_count) != 0) {
      DriveFailure(console, "Fehler beim Überprüfen von Laufwerk ", destination);
    }
  }

  // An emulated disk's bytes reach its storage before the closing text.
  if (platform.drives.Device(drive).Flush() != 0) {
    DriveFailure(console, "Fehler beim Schreiben auf Laufwerk ", destination);
  }
  WriteCompletion(console);
  image.Done();
  if (image.Status != 0) FatalError(console, image.ErrorInfo, image.FullName);
}

}  // namespace trax
