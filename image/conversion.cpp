#include "files/file_stream.h"
#include "image/conversion_record.h"
#include "image/disk_image.h"

namespace trax {

void DiskImage::ConvertToRaw() {
  if (Status != 0 || ImageKind != kKindCompressed) return;
  // In the current folder, whatever folder the image is in; beside the
  // image when only the image's file system keeps data over a power loss.
  const std::string temporary_name = TemporaryFileFor(files_, FullName);
  const std::string record_name = RecordBeside(temporary_name);
  TemporaryName = files_.FullPath(temporary_name);
  const uint16_t track_count = TrackCount();
  const int32_t raw_size = static_cast<int32_t>(uint32_t{track_count} * TrackSize());

  FileStream temporary(files_);
  if (!OpenConversionTemporary(temporary, temporary_name, record_name)) return;
  const int32_t image_bytes = GetSize();  // for the record: the image as it was
  uint32_t crc = 0;
  if (!DecodeIntoTemporary(temporary, crc)) return;
  // The image's file system must hold the raw image before its first byte
  // changes: a full disk then stops the conversion with the image whole. The
  // raw image is written over the old bytes and the file cut after it,
  // since emptying it first would give the reservation back.
  const FileSystem::ReserveResult reserved = files_.Reserve(Handle, raw_size);
  if (!reserved.reserved) {
    Note = ImageNote::kNoRoomForRaw;
    Error(reserved.dos_error == 0 ? kStatusWriteShort : kStatusError,
          static_cast<int16_t>(reserved.dos_error));
    return;
  }
  if (!StoreCopyAndRecord(temporary, record_name, crc, image_bytes)) return;
  if (!CopyBackFromTemporary(temporary, raw_size)) return;
  if (!ForgetTemporary(temporary, temporary_name, record_name)) return;

  DataOffset = 0;
  LayOutRawTracks(track_count, TrackSize(), GetSize());
  ImageKind = kKindRaw;
  ConvertedToRaw = true;
}

// Created without following a symbolic link, and locked until its handle
// is closed, so conversions in one directory take turns. One that is not
// plainly our own, or stays locked, is in the way: refused before anything
// is written.
bool DiskImage::OpenConversionTemporary(FileStream& temporary, const std::string& temporary_name,
                                        const std::string& record_name) {
  // The image itself under the temporary name (run in its own directory, or
  // linked there): emptying that file would destroy the only copy. Seen
  // before the open, which would wait for the image's own lock.
  const std::optional<FileIdentity> image = files_.Identity(Handle);
  if (image && files_.IdentityOfName(temporary_name) == image) {
    Note = ImageNote::kTemporaryInTheWay;
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return false;
  }
  temporary.Init(temporary_name, kOpenCreateTemp);
  if (temporary.Status != 0) {
    if (temporary.ErrorInfo == static_cast<int16_t>(kDosSharingViolation) ||
        temporary.ErrorInfo == static_cast<int16_t>(kDosLockViolation)) {
      Note = ImageNote::kTemporaryInTheWay;
      Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
      return false;
    }
    // The temporary file is the one that failed, not the image: something
    // at its name (a link, a folder) is in the way, else it could not be
    // made (a read-only folder).
    Note = files_.IdentityOfName(temporary_name) ? ImageNote::kTemporaryInTheWay
                                                 : ImageNote::kTemporaryNotMade;
    Error(temporary.Status, temporary.ErrorInfo);
    return false;
  }
  // Made the image's other name since the look above.
  if (files_.SameFile(temporary.Handle, Handle)) {
    temporary.Done();
    Note = ImageNote::kTemporaryInTheWay;
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return false;
  }
  // A record beside it: an interrupted conversion whose copy could not be
  // finished (see FinishInterruptedConversion). Its files are kept.
  if (files_.GetAttributes(record_name).exists) {
    temporary.Done();
    Note = ImageNote::kTemporaryInTheWay;
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return false;
  }
  // A stale file from an earlier run is overwritten; a new one is empty
  // already.
  if (temporary.GetSize() != 0) temporary.Truncate();
  if (temporary.Status != 0) {
    Error(temporary.Status, temporary.ErrorInfo);
    return false;
  }
  return true;
}

// Phase one: every side decoded into the temporary file; the image is not
// touched, so any failure here leaves it as it was.
bool DiskImage::DecodeIntoTemporary(FileStream& temporary, uint32_t& crc) {
  uint8_t* work = static_cast<uint8_t*>(GetMemGuarded(heap_, kTrackBufferBytes));
  if (work == nullptr) {
    Error(kStatusInitError, kErrNoMemory);
    return false;  // the empty temporary file stays
  }
  const uint16_t track_count = TrackCount();
  const uint16_t track_size = TrackSize();
  for (int16_t n = 0; n < static_cast<int16_t>(track_count); ++n) {
    ReadTrack(n, work);
    // A side that failed to decode is not written as if it were one.
    if (Status == 0) temporary.Write(work, track_size);
    if (Status == 0) crc = Crc32(crc, work, track_size);
    if (temporary.Status != 0) Error(temporary.Status, temporary.ErrorInfo);
    if (Status != 0) {
      heap_.Give(work, kTrackBufferBytes);
      return false;
    }
  }
  heap_.Give(work, kTrackBufferBytes);
  return true;
}

// On storage before the image changes, so a power loss from here on
// leaves at least one whole copy, and the record saying whose it is: the
// temporary file's bytes, the record's, then the folder with both names.
bool DiskImage::StoreCopyAndRecord(FileStream& temporary, const std::string& record_name,
                                   uint32_t crc, int32_t image_bytes) {
  if (const uint16_t failure = files_.Sync(temporary.Handle); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return false;
  }
  ConversionRecord entry;
  entry.image_path = FullName;
  entry.image = files_.Identity(Handle).value_or(FileIdentity{});
  entry.image_bytes = static_cast<uint64_t>(image_bytes);
  entry.temporary_bytes = uint64_t{TrackCount()} * TrackSize();
  entry.temporary_crc32 = crc;
  const std::string text = FormatConversionRecord(entry);
  FileStream record(files_);
  record.Init(record_name, kOpenCreateNew);
  record.Write(text.data(), static_cast<uint16_t>(text.size()));
  record.Sync();
  record.Done();
  if (record.Status != 0) {
    Error(record.Status, record.ErrorInfo);
    files_.Delete(record_name);
    return false;
  }
  if (const uint16_t failure = files_.SyncFolderOf(record_name); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    files_.Delete(record_name);
    return false;
  }
  return true;
}

// Phase two: from here until the image is synced, the temporary file is
// the only whole copy of the disk, and it is kept after any failure.
bool DiskImage::CopyBackFromTemporary(FileStream& temporary, int32_t raw_size) {
  temporary.Seek(0);
  Seek(0);
  CopyFrom(temporary, temporary.GetSize());
  Seek(raw_size);
  Truncate();
  if (temporary.Status != 0) Error(temporary.Status, temporary.ErrorInfo);
  if (Status == 0) {
    if (const uint16_t failure = files_.Sync(Handle); failure != 0) {
      Error(kStatusError, static_cast<int16_t>(failure));
    }
  }
  if (Status != 0) {
    Note = ImageNote::kRawOnlyInTemporary;
    return false;
  }
  return true;
}

// The record goes first, and its going is stored before success is
// reported: a stale copy must never be finished over a later image.
// The temporary file is deleted while still locked: a conversion waiting
// for the lock then finds the name gone and opens afresh instead of
// locking a file that is about to disappear. A failed delete of it is not
// reported.
bool DiskImage::ForgetTemporary(FileStream& temporary, const std::string& temporary_name,
                                const std::string& record_name) {
  if (const uint16_t failure = files_.Delete(record_name); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return false;
  }
  if (const uint16_t failure = files_.SyncFolderOf(record_name); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return false;
  }
  files_.Delete(temporary_name);
  temporary.Done();
  return true;
}

}  // namespace trax
