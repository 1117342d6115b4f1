#include "image/disk_image.h"
#include "platform/file_stream.h"

namespace trax {

namespace {

// In the current directory, whatever directory the image is in.
constexpr char kTemporaryName[] = "~IMG~HD~.TMP";

}  // namespace

void DiskImage::ConvertToRaw() {
  if (Status != 0 || ImageKind != kKindCompressed) return;
  TemporaryName = files_.FullPath(kTemporaryName);

  // Created without following a symbolic link, and locked until its handle
  // is closed, so conversions in one directory take turns. One that is not
  // plainly our own, or stays locked, is in the way: refused before anything
  // is written.
  // The image itself under the temporary name (run in its own directory, or
  // linked there): emptying that file would destroy the only copy. Seen
  // before the open, which would wait for the image's own lock.
  const std::optional<FileIdentity> image = files_.Identity(Handle);
  if (image && files_.IdentityOfName(kTemporaryName) == image) {
    Note = ImageNote::kTemporaryInTheWay;
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return;
  }
  FileStream temporary(files_);
  temporary.Init(kTemporaryName, kOpenCreateTemp);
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
    Note = files_.IdentityOfName(kTemporaryName) ? ImageNote::kTemporaryInTheWay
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
  // Phase one: every side decoded into the temporary file; the image is not
  // touched, so any failure here leaves it as it was.
  for (int16_t n = 0; n < static_cast<int16_t>(track_count); ++n) {
    ReadTrack(n, work);
    // A side that failed to decode is not written as if it were one.
    if (Status == 0) temporary.Write(work, track_size);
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
  // leaves at least one whole copy.
  if (const uint16_t failure = files_.Sync(temporary.Handle); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return;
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

  // Deleted while still locked: a conversion waiting for the lock then
  // finds the name gone and opens afresh instead of locking a file that is
  // about to disappear. A failed delete is not reported.
  files_.Delete(kTemporaryName);
  temporary.Done();

  DataOffset = 0;
  LayOutRawTracks(track_count, track_size, GetSize());
  ImageKind = kKindRaw;
  ConvertedToRaw = true;
}

}  // namespace trax
