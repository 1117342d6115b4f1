#include "image/disk_image.h"

#include <cstring>

#include "messages/codes.h"

namespace trax {

namespace {

// The access a container's open code asks of the file: writing alone still
// needs reading, since the cache reads every track side it patches.
bool FileOpenCode(uint16_t mode, uint16_t& file_code) {
  switch (mode) {
    case kOpenCreate:
      file_code = kOpenCreate;
      return true;
    case kOpenRead:
      file_code = kOpenRead;
      return true;
    case kOpenWrite:
    case kOpenReadWrite:
      file_code = kOpenReadWrite;
      return true;
    default:
      return false;
  }
}

// DOS code for an open with an access code it does not know.

}  // namespace

DiskImage::~DiskImage() { ReleaseBuffers(); }

void DiskImage::ResetFields() {
  ReleaseBuffers();
  TrailingBytes = 0;
  std::memset(BootSector, 0, sizeof BootSector);
  CachedTrack = 0;
  FullName.clear();
  CompressedHeader = trax::CompressedHeader{};
  DataOffset = 0;
  ImageKind = kKindUnknown;
  OpenMode = 0;
  TrackDirty = false;
  for (TrackEntry& e : TrackTable) e = TrackEntry{};
  FatDifferingCopy = 0;
  FatFirstDifference = 0;
  ConvertedToRaw = false;
  Note = ImageNote::kNone;
  TemporaryName.clear();
  Failure = ImageFailure::kNone;
  FailureFileBytes = 0;
  compressed_cut_ = false;
  raw_found_ = false;
  raw_fat_end_ = 0;
  raw_root_end_ = 0;
  ImdSectors = ImdLayout{};
  Imd = ImdSummary{};
  ImdRefusal = ImdFault::kNone;
}

void DiskImage::Init(const std::string& name, uint16_t mode, uint16_t& SizeKB) {
  ResetFields();
  uint16_t file_code = 0;
  if (!FileOpenCode(mode, file_code)) {
    // Only the four open codes are defined; anything else opens nothing.
    Handle = -1;
    Error(kStatusInitError, kDosBadAccessCode);
    return;
  }
  if (mode == kOpenCreate && ExclusiveCreate) file_code = kOpenCreateNew;
  FileStream::Init(name, file_code);
  if (Status != 0) return;
  // Readers share the image; a conversion has it alone from before its
  // first read to its end, so nobody reads it half converted and a second
  // conversion recognises it only once the first is done.
  if (mode != kOpenCreate) {
    const uint16_t locked =
        files_.Lock(Handle, mode == kOpenRead ? LockKind::kShared : LockKind::kExclusive);
    if (locked != 0) {
      if (locked == kDosLockViolation) Note = ImageNote::kImageBusy;
      Error(kStatusInitError,
            static_cast<int16_t>(locked == kDosLockViolation ? kDosAccessDenied : locked));
      return;
    }
  }

  TrailingBytes = 0;
  CachedTrack = -1;
  // Names keep their case on this platform: upper-casing would name another file.
  FullName = files_.FullPath(name);
  DataOffset = 0;
  ImageKind = kKindUnknown;
  OpenMode = mode;
  TrackDirty = false;

  TrackBuffer = static_cast<uint8_t*>(GetMemGuarded(heap_, kTrackBufferBytes));
  FatBuffer = static_cast<uint8_t*>(GetMemGuarded(heap_, kFatBufferBytes));
  FatCheckBuffer = static_cast<uint8_t*>(GetMemGuarded(heap_, kFatBufferBytes));
  if (TrackBuffer == nullptr || FatBuffer == nullptr || FatCheckBuffer == nullptr) {
    Error(kStatusInitError, kErrNoMemory);
    return;
  }

  std::memset(BootSector, 0, sizeof BootSector);
  std::memset(TrackBuffer, 0xF6, kTrackBufferBytes);
  std::memset(FatBuffer, 0, kFatBufferBytes);
  std::memset(FatCheckBuffer, 0, kFatBufferBytes);
  CompressedHeader = trax::CompressedHeader{};
  for (TrackEntry& e : TrackTable) e = TrackEntry{};
  // Side 0 of a compressed image is always stored; the others until the
  // header says otherwise.
  for (int n = 1; n < kTrackSides; ++n) CompressedHeader.TrackMap[n] = 1;

  if (mode == kOpenCreate) {
    CreateImage(SizeKB);
  } else if (!OpenCompressed()) {
    compressed_cut_ = Status == kStatusReadShort && CompressedHeaderPlausible();
    // An IMD is told by its signature before the header search: its first
    // track holds a boot sector within 10000 bytes and would otherwise pass
    // for a raw image behind a header.
    if (!DetectRaw() && !OpenImd()) FindBootSector();
  }
  if (Status != 0) {
    ExplainFailure();
    return;
  }
  if (mode == kOpenWrite || mode == kOpenReadWrite) {
    // Its sectors are records, not a disk's bytes in order: nothing writes
    // into an IMD in place, and turning it into raw would lose which
    // sectors were never read.
    if (ImageKind == kKindImd) {
      Error(kStatusInitError, static_cast<int16_t>(kDosAccessDenied));
      return;
    }
    ConvertToRaw();
  }
}

void DiskImage::Done() {
  if (OpenForWriting()) StoreFats();
  FlushTrack();
  ReleaseBuffers();
  FileStream::Done();
}

ImageFailure DiskImage::ImdFailure() {
  const FileSystem::SeekResult end = files_.Seek(Handle, 0, SeekFrom::kEnd);
  if (end.dos_error == 0) FailureFileBytes = end.position;
  switch (ImdRefusal) {
    case ImdFault::kNone:
      break;
    case ImdFault::kTruncated:
      return ImageFailure::kImdCut;
    case ImdFault::kMode:
      return ImageFailure::kImdMode;
    case ImdFault::kCylinder:
      return ImageFailure::kImdCylinder;
    case ImdFault::kHead:
      return ImageFailure::kImdHead;
    case ImdFault::kSectorCount:
      return ImageFailure::kImdSectorCount;
    case ImdFault::kSizeCode:
      return ImageFailure::kImdSizeCode;
    case ImdFault::kSectorSize:
      return ImageFailure::kImdSectorSize;
    case ImdFault::kSectorNumber:
      return ImageFailure::kImdSectorNumber;
    case ImdFault::kSectorTwice:
      return ImageFailure::kImdSectorTwice;
    case ImdFault::kTrackTwice:
      return ImageFailure::kImdTrackTwice;
    case ImdFault::kRecordKind:
      return ImageFailure::kImdRecordKind;
    case ImdFault::kGeometry:
      return ImageFailure::kImdGeometry;
  }
  // A read error of the file, or a failure after the IMD was taken: the code says it.
  return ErrorInfo == 161 || ErrorInfo == 162 ? ImageFailure::kUnreadable : ImageFailure::kNone;
}

ImageFailure DiskImage::ExplainFailure() {
  Failure = [&] {
    if (Handle < 0 || Status == 0) return ImageFailure::kNone;
    // An IMD says why through its own refusal.
    if (ImageKind == kKindImd || ImdRefusal != ImdFault::kNone) return ImdFailure();
    // The read errors of the file itself (an I/O error, one the system
    // has no better word for).
    if (ErrorInfo == 161 || ErrorInfo == 162) return ImageFailure::kUnreadable;
    if (ErrorInfo != static_cast<int16_t>(kErrNoCode) && ErrorInfo != kErrInvalidImage) {
      return ImageFailure::kNone;
    }
    const FileSystem::SeekResult end = files_.Seek(Handle, 0, SeekFrom::kEnd);
    if (end.dos_error != 0) return ImageFailure::kNone;
    FailureFileBytes = end.position;
    if (end.position == 0) return ImageFailure::kEmpty;
    // A compressed disk may take fewer bytes than one boot sector.
    const bool short_read = Status == kStatusReadShort;
    // Opened as compressed: only a file that ends early is a cause beyond
    // the code (a side that does not decode is what the code says).
    if (ImageKind == kKindCompressed) {
      return short_read ? ImageFailure::kCompressedCut : ImageFailure::kNone;
    }
    if (compressed_cut_) return ImageFailure::kCompressedCut;
    if (end.position < kSectorBytes) return ImageFailure::kTooShort;
    if (raw_found_) {
      if (end.position < raw_fat_end_) return ImageFailure::kRawCutInFat;
      if (end.position < raw_root_end_) return ImageFailure::kRawCutInRoot;
      return short_read ? ImageFailure::kRawCut : ImageFailure::kNone;
    }
    return ImageFailure::kNotAnImage;
  }();
  return Failure;
}

void DiskImage::Error(int16_t code, int16_t info) {
  if (code != 0 && info == 0) info = static_cast<int16_t>(kErrNoCode);
  FileStream::Error(code, info);
}

bool DiskImage::OpenForWriting() const {
  return OpenMode == kOpenCreate || OpenMode == kOpenWrite || OpenMode == kOpenReadWrite;
}

void DiskImage::ReleaseBuffers() {
  if (TrackBuffer != nullptr) heap_.Give(TrackBuffer, kTrackBufferBytes);
  if (FatBuffer != nullptr) heap_.Give(FatBuffer, kFatBufferBytes);
  if (FatCheckBuffer != nullptr) heap_.Give(FatCheckBuffer, kFatBufferBytes);
  TrackBuffer = nullptr;
  FatBuffer = nullptr;
  FatCheckBuffer = nullptr;
}

DiskImageDir::~DiskImageDir() { ReleaseRootDir(); }

void DiskImageDir::ReleaseRootDir() {
  if (RootDirBuffer != nullptr) heap_.Give(RootDirBuffer, kRootDirBufferBytes);
  RootDirBuffer = nullptr;
}

void DiskImageDir::Init(const std::string& name, uint16_t mode, uint16_t& SizeKB) {
  ReleaseRootDir();
  CurrentDir.clear();
  DirWord1 = 0;
  DirWord2 = 0;
  DiskImage::Init(name, mode, SizeKB);
  if (Status != 0) return;
  DirWord2 = 2;
  RootDirBuffer = static_cast<uint8_t*>(GetMemGuarded(heap_, kRootDirBufferBytes));
  if (RootDirBuffer == nullptr) {
    Error(kStatusInitError, kErrNoMemory);
    return;
  }
  std::memset(RootDirBuffer, 0, kRootDirBufferBytes);
  // A failed load stays in Status; construction still completes.
  LoadRootDir();
  if (Status != 0) ExplainFailure();
  CurrentDir.assign(1, '\\');  // the root directory
  DirWord1 = 0;
}

void DiskImageDir::Done() {
  if (OpenForWriting()) StoreRootDir();
  ReleaseRootDir();
  DiskImage::Done();
}

}  // namespace trax
