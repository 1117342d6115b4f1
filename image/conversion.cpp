#include "image/disk_image.h"
#include "platform/file_stream.h"

namespace trax {

namespace {

// In the current directory, whatever directory the image is in.
constexpr char kTemporaryName[] = "~IMG~HD~.TMP";

}  // namespace

void DiskImage::ConvertToRaw() {
  if (Status != 0 || ImageKind != kKindCompressed) return;

  // Created without following a symbolic link, and locked until its handle
  // is closed, so conversions in one directory take turns.
  FileStream temporary(files_);
  temporary.Init(kTemporaryName, kOpenCreateTemp);
  if (temporary.Status != 0) {
    Error(temporary.Status, temporary.ErrorInfo);
    return;
  }
  // The image itself under the temporary name (run in its own directory, or
  // linked there): emptying that file would destroy the only copy.
  if (files_.SameFile(temporary.Handle, Handle)) {
    temporary.Done();
    Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
    return;
  }
  temporary.Truncate();  // a stale file from an earlier run is overwritten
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

  // Phase two: from here until the copy is complete, the temporary file is
  // the only whole copy of the disk, and it is kept after any failure.
  temporary.Seek(0);
  Seek(0);
  Truncate();
  CopyFrom(temporary, temporary.GetSize());
  if (temporary.Status != 0) Error(temporary.Status, temporary.ErrorInfo);
  if (Status != 0) return;

  // Deleted while still locked: a conversion waiting for the lock then
  // finds the name gone and opens afresh instead of locking a file that is
  // about to disappear. A failed delete is not reported.
  files_.Delete(kTemporaryName);
  temporary.Done();

  DataOffset = 0;
  LayOutRawTracks(track_count, track_size, GetSize());
  ImageKind = kKindRaw;
}

}  // namespace trax
