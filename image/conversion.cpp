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

  // Created without following a symbolic link, and locked until its handle
  // is closed, so conversions in one directory take turns. One that is not
  // plainly our own, or stays locked, is in the way: refused before anything
  // is written.
  // The image itself under the temporary name (run in its own directory, or
  // linked there): emptying that file would destroy the only copy. Seen
  // before the open, which would wait for the image's own lock.
  const std::optional<FileIdentity> image = files_.Identity(Handle);
  if (image && files_.IdentityOfName(temporary_name) == image) {
    Note = ImageNote::kTemporaryInTheWay;
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return;
  }
  FileStream temporary(files_);
  temporary.Init(temporary_name, kOpenCreateTemp);
  if (temporary.Status != 0) {
    if (temporary.ErrorInfo == static_cast<int16_t>(kDosSharingViolation) ||
        temporary.ErrorInfo == static_cast<int16_t>(kDosLockViolation)) {
      Note = ImageNote::kTemporaryInTheWay;
      Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
      return;
    }
    // The temporary file is the one that failed, not the image: something
    // at its name (a link, a folder) is in the way, else it could not be
    // made (a read-only folder).
    Note = files_.IdentityOfName(temporary_name) ? ImageNote::kTemporaryInTheWay
                                                 : ImageNote::kTemporaryNotMade;
    Error(temporary.Status, temporary.ErrorInfo);
    return;
  }
  // Made the image's other name since the look above.
  if (files_.SameFile(temporary.Handle, Handle)) {
    temporary.Done();
    Note = ImageNote::kTemporaryInTheWay;
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return;
  }
  // A record beside it: an interrupted conversion whose copy could not be
  // finished (see FinishInterruptedConversion). Its files are kept.
  if (files_.GetAttributes(record_name).exists) {
    temporary.Done();
    Note = ImageNote::kTemporaryInTheWay;
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return;
  }
  // A stale file from an earlier run is overwritten; a new one is empty
  // already.
  if (temporary.GetSize() != 0) temporary.Truncate();
  if (temporary.Status != 0) {
    Error(temporary.Status, temporary.ErrorInfo);
    return;
  }

  uint8_t* work = static_cast<uint8_t*>(GetMemGuarded(heap_, kTrackBufferBytes));
  if (work == nullptr) {
    Error(kStatusInitError, kErrNoMemory);
    return;  // the empty temporary file stays
  }
  const uint16_t track_count = TrackCount();
  const uint16_t track_size = TrackSize();
  const std::optional<FileIdentity> image_identity = files_.Identity(Handle);
  const int32_t image_bytes = GetSize();
  uint32_t crc = 0;
  // Phase one: every side decoded into the temporary file; the image is not
  // touched, so any failure here leaves it as it was.
  for (int16_t n = 0; n < static_cast<int16_t>(track_count); ++n) {
    ReadTrack(n, work);
    // A side that failed to decode is not written as if it were one.
    if (Status == 0) temporary.Write(work, track_size);
    if (Status == 0) crc = Crc32(crc, work, track_size);
    if (temporary.Status != 0) Error(temporary.Status, temporary.ErrorInfo);
    if (Status != 0) {
      heap_.Give(work, kTrackBufferBytes);
      return;
    }
  }
  heap_.Give(work, kTrackBufferBytes);

  // The image's file system must hold the raw image before its first byte
  // changes: a full disk then stops the conversion with the image whole. The
  // raw image is written over the old bytes and the file cut after it,
  // since emptying it first would give the reservation back.
  const int32_t raw_size = static_cast<int32_t>(uint32_t{track_count} * track_size);
  const FileSystem::ReserveResult reserved = files_.Reserve(Handle, raw_size);
  if (!reserved.reserved) {
    Note = ImageNote::kNoRoomForRaw;
    Error(reserved.dos_error == 0 ? kStatusWriteShort : kStatusError,
          static_cast<int16_t>(reserved.dos_error));
    return;
  }
  // On storage before the image changes, so a power loss from here on
  // leaves at least one whole copy, and the record saying whose it is: the
  // temporary file's bytes, the record's, then the folder with both names.
  if (const uint16_t failure = files_.Sync(temporary.Handle); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return;
  }
  {
    ConversionRecord entry;
    entry.image_path = FullName;
    entry.image = image_identity.value_or(FileIdentity{});
    entry.image_bytes = static_cast<uint64_t>(image_bytes);
    entry.temporary_bytes = uint64_t{track_count} * track_size;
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
      return;
    }
    if (const uint16_t failure = files_.SyncFolderOf(record_name); failure != 0) {
      Error(kStatusError, static_cast<int16_t>(failure));
      files_.Delete(record_name);
      return;
    }
  }

  // Phase two: from here until the image is synced, the temporary file is
  // the only whole copy of the disk, and it is kept after any failure.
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
    return;
  }

  // The record goes first, and its going is stored before success is
  // reported: a stale copy must never be finished over a later image.
  // The temporary file is deleted while still locked: a conversion waiting
  // for the lock then finds the name gone and opens afresh instead of
  // locking a file that is about to disappear. A failed delete of it is not
  // reported.
  if (const uint16_t failure = files_.Delete(record_name); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return;
  }
  if (const uint16_t failure = files_.SyncFolderOf(record_name); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return;
  }
  files_.Delete(temporary_name);
  temporary.Done();

  DataOffset = 0;
  LayOutRawTracks(track_count, track_size, GetSize());
  ImageKind = kKindRaw;
  ConvertedToRaw = true;
}

}  // namespace trax
