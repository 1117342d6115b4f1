#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_identity.h"
#include "platform/file_system.h"

namespace trax {

// An in-place conversion's journal. While the image is rewritten, the
// temporary file holds the only complete copy of the disk; the record
// beside it (forced onto storage, with the temporary file and their
// folder, before the image changes) says what it belongs to, so that the
// next conversion finishes the copy instead of emptying the file.

// The temporary file's name and its record's, without a folder.
inline constexpr char kTemporaryFileName[] = "~IMG~HD~.TMP";
inline constexpr char kConversionRecordName[] = "~IMG~HD~.REC";

// Where a conversion of the image named `image_name` (as given) makes its
// temporary file: the current folder, or, when the current folder's file
// system keeps nothing over a power loss and the image's does, beside the
// image, so the only complete copy is as safe as the image was.
std::string TemporaryFileFor(FileSystem& files, const std::string& image_name);
// The record beside a temporary file (a name as TemporaryFileFor gives).
std::string RecordBeside(const std::string& temporary_name);

struct ConversionRecord {
  std::string image_path;  // full path
  FileIdentity image;      // before the conversion
  uint64_t image_bytes = 0;
  uint64_t temporary_bytes = 0;
  uint32_t temporary_crc32 = 0;
};

std::string FormatConversionRecord(const ConversionRecord& record);
std::optional<ConversionRecord> ParseConversionRecord(const std::string& text);

// CRC-32 (zlib's) of `count` bytes, going on from `crc` (0 to begin).
uint32_t Crc32(uint32_t crc, const uint8_t* data, uint32_t count);

enum class RecoveryOutcome {
  kNothing,   // no record there
  kFinished,  // the image named holds the temporary file's copy now; both files gone
  kKept,      // record, temporary file and image do not agree: all kept as they are
  kFailed,    // the copy back failed (`dos_error`): all kept, the image still incomplete
};
struct Recovery {
  RecoveryOutcome outcome = RecoveryOutcome::kNothing;
  std::string image_path;      // as the record names it
  std::string temporary_name;  // as found
  std::string reason;          // why kept
  uint16_t dos_error = 0;
};

// Looks for a record beside the temporary file a conversion of
// `image_name` would use, and finishes its copy when the record, the
// temporary file (its size and checksum) and the image at the recorded
// path (its device and inode) all agree: the copy written over the image
// under an exclusive lock, forced onto storage, then the record removed
// (and that removal forced onto storage), then the temporary file.
Recovery FinishInterruptedConversion(FileSystem& files, const std::string& image_name);

}  // namespace trax
