#include <cstring>

#include "app/copy.h"
#include "app/copy_console.h"
#include "app/copy_limits.h"
#include "app/drive_claim.h"
#include "files/file_stream.h"
#include "floppy/bios_track.h"
#include "geometry/geometry.h"
#include "image/bpb.h"
#include "messages/codes.h"
#include "messages/messages.h"
#include "platform/heap.h"
#include "util/program_end.h"
#include "util/upper_name.h"

namespace trax {

namespace {

constexpr uint16_t kExitInterrupted = 255;  // as Ctrl-C anywhere else

[[noreturn]] void DestinationExists(Console& console, const std::string& full_path) {
  WriteFileExists(console, full_path);
  console.WriteText("\r\n");
  EndProgram(static_cast<uint16_t>(kExitFileExists));
}

// After every operation on the destination: a failure ends the program,
// one that came without a code of its own under -9.
void CheckFile(Console& console, FileStream& file, const std::string& full_path) {
  if (file.Status == 0) return;
  FatalError(console, file.ErrorInfo != 0 ? file.ErrorInfo : kCodeUnknownFailure, full_path);
}

// What a copy that stopped short leaves: the partial image, kept, and the
// command that reads around bad sectors, on standard error (standard output
// keeps the copy's own report).
void PartialImageKept(Platform& platform, FileStream& file, const std::string& full_path,
                      const std::string& drive) {
  const FileSystem::SeekResult end = platform.files.Seek(file.Handle, 0, SeekFrom::kEnd);
  Console& console = platform.console;
  console.WriteErrorText("Die unvollständige Datei ");
  console.WriteErrorName(full_path);
  console.WriteErrorText(" bleibt erhalten");
  if (end.dos_error == 0) console.WriteErrorText(" (" + std::to_string(end.position) + " Bytes)");
  console.WriteErrorText("; traximg rescue " + drive.substr(0, 1) +
                         ": NEU.img liest um fehlerhafte Sektoren herum.\r\n");
}

// After every operation on the destination once it exists: as CheckFile,
// the partial file named first.
void CheckPartialFile(Platform& platform, FileStream& file, const std::string& full_path,
                      const std::string& drive) {
  if (file.Status == 0) return;
  PartialImageKept(platform, file, full_path, drive);
  CheckFile(platform.console, file, full_path);
}

// The geometry from the disk's boot sector, read into `track_buffer`; a
// disk a copy cannot read whole ends the program before the destination
// exists.
Geometry BootSectorGeometry(Platform& platform, uint8_t* track_buffer, uint8_t drive,
                            const std::string& source) {
  Console& console = platform.console;
  // The original went on after a failed boot-sector read and took the
  // geometry from whatever the buffer held. A read that fails after all its
  // attempts (an empty drive, an unformatted disk) ends the copy here, before
  // the destination exists.
  if (BiosReadTrack(platform.drives, track_buffer, drive, 0, 0, 1) != 0) {
    DriveFailure(console, "Fehler beim Lesen vom Laufwerk ", source);
  }
  uint8_t boot_sector[kSectorBytes];
  std::memcpy(boot_sector, track_buffer, sizeof boot_sector);
  const Bpb bpb = ReadBpb(boot_sector);

  switch (CheckDiskGeometry(bpb)) {
    case DiskGeometry::kCopyable:
      break;
    case DiskGeometry::kInvalid:
      DriveFailure(console, "Ungültiger Bootsektor auf Laufwerk ", source);
    case DiskGeometry::kUnsupported:
      DriveFailure(console, "Nicht unterstütztes Diskettenformat auf Laufwerk ", source);
  }

  // Checked above: 512-byte sectors, a track side that fits the buffer.
  return GeometryOfBpb(bpb);
}

// Every track side in turn, appended to `file`, with the progress line; a
// stop or a failed read ends the program with the partial file named.
void CopyTrackSides(Platform& platform, const Geometry& geometry, uint8_t* track_buffer,
                    uint8_t drive, const std::string& source, FileStream& file,
                    const std::string& full_path) {
  Console& console = platform.console;
  const auto track_side_bytes = static_cast<uint16_t>(geometry.TrackSideBytes());
  const uint8_t sector_count = geometry.sectors_per_track;
  for (uint16_t i = 0; i < geometry.track_sides; ++i) {
    if (platform.interrupts != nullptr) {
      const Interruption stop = platform.interrupts->Pending();
      // A terminal that hung up is told nothing.
      if (stop == Interruption::kHangUp) EndProgram(kExitInterrupted);
      if (stop == Interruption::kInterrupt) {
        console.WriteText("\r\n");
        PartialImageKept(platform, file, full_path, source);
        EndProgram(kExitInterrupted);
      }
    }
    WriteProgress(console, geometry, i);
    const TrackSidePlace place = geometry.PlaceOf(i);
    if (BiosReadTrack(platform.drives, track_buffer, drive, place.head, place.cylinder,
                      sector_count) != 0) {
      PartialImageKept(platform, file, full_path, source);
      file.Done();
      DriveFailure(console, "Fehler beim Lesen vom Laufwerk ", source);
    }
    file.Write(track_buffer, track_side_bytes);
    CheckPartialFile(platform, file, full_path, source);
  }
}

}  // namespace

void DiskToImage(Platform& platform, std::string source, std::string destination) {
  Console& console = platform.console;

  // The drive letter is shown upper-cased; the file name keeps its case,
  // since Linux names are case-sensitive.
  source = UpperName(source);
  const std::string full_path = platform.files.FullPath(destination);

  // A letter below A would make a negative drive number; refuse it before
  // anything is asked or touched.
  if (source.empty() || static_cast<unsigned char>(source[0]) < 'A') {
    FatalError(console, kCodeInvalidDrive, source);
  }
  const auto drive = static_cast<uint8_t>(static_cast<unsigned char>(source[0]) - 'A');

  // Looked for and created by the name as given, so the kernel resolves it;
  // the messages show the full path.
  const FileSystem::Attributes attributes = platform.files.GetAttributes(destination);
  if (attributes.exists && !attributes.is_directory) DestinationExists(console, full_path);
  ClaimDrive(platform, console, drive, source, false);

  auto* track_buffer = static_cast<uint8_t*>(GetMemGuarded(platform.heap, kCopyBufferBytes));
  if (track_buffer == nullptr) FatalError(console, kCodeNoTrackBuffer, "");

  WriteCopyHeader(console, source, full_path, source);
  console.ReadLine();

  const Geometry geometry = BootSectorGeometry(platform, track_buffer, drive, source);
  WriteGeometry(console, geometry);
  console.WriteText("\r\n");
  console.WriteText("\r\n");

  // Exclusive create: a file that appeared since the test above is not
  // overwritten either. The system reports any existing name so; a directory
  // of that name is refused as DOS refused it, with "access denied".
  FileStream file(platform.files);
  file.Init(destination, kOpenCreateNew);
  if (file.Status != 0 && file.ErrorInfo == static_cast<int16_t>(kDosFileExists)) {
    if (!platform.files.GetAttributes(destination).is_directory)
      DestinationExists(console, full_path);
    file.Error(file.Status, static_cast<int16_t>(kDosAccessDenied));
  }
  CheckFile(console, file, full_path);

  // From here a stop (Ctrl-C) waits for the track side under way, so the
  // partial file can be named.
  if (platform.interrupts != nullptr) platform.interrupts->Hold();
  CopyTrackSides(platform, geometry, track_buffer, drive, source, file, full_path);

  // Success means stored: the bytes, then the new name in its folder, so a
  // failure only write-back shows (a failing stick, a full thin volume) is
  // reported, and a power loss after the closing text keeps the image.
  file.Sync();
  CheckFile(console, file, full_path);
  if (const uint16_t failure = platform.files.SyncFolderOf(destination); failure != 0) {
    FatalError(console, static_cast<int16_t>(failure), full_path);
  }
  WriteCompletion(console);
  file.Done();
  CheckFile(console, file, full_path);
}

}  // namespace trax
