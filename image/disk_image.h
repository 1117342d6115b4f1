#pragma once

#include <cstdint>
#include <string>

#include "files/file_stream.h"
#include "geometry/geometry.h"
#include "image/imd_format.h"
#include "messages/codes.h"
#include "platform/clock.h"
#include "platform/heap.h"

namespace trax {

inline constexpr uint16_t kFatBufferBytes = 8192;
inline constexpr uint16_t kRootDirBufferBytes = 16384;

// ImageKind values.
inline constexpr int16_t kKindUnknown = 0;
inline constexpr int16_t kKindRaw = 1;
inline constexpr int16_t kKindCompressed = 2;
inline constexpr int16_t kKindImd = 3;       // sector records with their kinds
inline constexpr int16_t kKindRawShort = 5;  // raw, file shorter than the disk

// The container's own codes (ErrorInfo).

// What stopped Init beyond its code, for a line on standard error.
enum class ImageNote : uint8_t {
  kNone,
  kImageBusy,           // another program held the image's lock past the wait
  kTemporaryInTheWay,   // TemporaryName may not be used, or stayed locked
  kTemporaryNotMade,    // TemporaryName could not be created (a read-only folder)
  kNoRoomForRaw,        // the raw image does not fit; the image is unchanged
  kRawOnlyInTemporary,  // TemporaryName is the only complete raw image: keep it
};

// Why an image could not be used, as far as its file shows, where the code
// alone does not say (a code of 60000 names nothing, -1 no cause).
enum class ImageFailure : uint8_t {
  kNone,           // none known, or the code tells it (not found, no memory...)
  kEmpty,          // a file of no bytes
  kTooShort,       // shorter than one boot sector
  kNotAnImage,     // no boot sector at any place searched
  kCompressedCut,  // a compressed image whose file ends before its data
  kRawCutInFat,    // a raw image whose file ends inside its FAT copies
  kRawCutInRoot,   // ... inside its root directory
  kRawCut,         // ... before a track side that was read
  kUnreadable,     // the system could not read the file
  // An IMD (by its signature) refused for what its records hold.
  kImdCut,           // ends inside its header or a track
  kImdMode,          // a mode above 5
  kImdCylinder,      // a cylinder beyond the disk
  kImdHead,          // a head other than 0 and 1
  kImdSectorCount,   // more sectors on a track than any PC disk holds
  kImdSizeCode,      // a size code above 6
  kImdSectorSize,    // sectors other than 512 bytes
  kImdSectorNumber,  // a sector number outside the track
  kImdSectorTwice,   // a sector number twice on one track
  kImdTrackTwice,    // one track twice
  kImdRecordKind,    // a data record kind above 8
  kImdGeometry,      // tracks that fit no disk the boot sector or a standard format gives
};

struct TrackEntry {
  int32_t Position = 0;  // file position of the first stored byte; < 0: not located yet
  uint16_t Size = 0;     // bytes stored for the track side; 0 = nothing stored
};

// The header of an open compressed image.
struct CompressedHeader {
  uint8_t Revision = 0;  // 22 for the short header
  uint8_t TextLength = 0;
  uint8_t Text[11] = {};
  uint8_t LastCylinder = 0;
  uint8_t SectorsPerTrack = 0;  // the decoded size follows this, at 512 bytes a sector
  uint8_t TrackMap[kTrackSides] = {};
};
static_assert(sizeof(CompressedHeader) == 183);

// The disk image container. Init always yields an object; the caller tests
// Status (0 = usable) and calls Done in any case. The destructor only gives
// back buffers and closes the handle: the write-back belongs to Done alone,
// so an image left by a program end stays as it was.
class DiskImage : public FileStream {
 public:
  DiskImage(FileSystem& files, Heap& heap, Clock& clock)
      : FileStream(files), heap_(heap), clock_(clock) {}
  ~DiskImage() override;

  void Init(const std::string& name, uint16_t mode, uint16_t& SizeKB);
  void Done() override;
  // Set before an Init with kOpenCreate: the new file is made exclusively,
  // so a name that exists (even one that appeared since a check) fails with
  // kDosFileExists and is never emptied. Kept across Init.
  bool ExclusiveCreate = false;
  // An Info of 0 with a nonzero Code becomes 60000.
  void Error(int16_t code, int16_t info) override;

  bool OpenForWriting() const;

  // Track cache and byte ranges.
  uint16_t TrackSize() const;
  uint16_t TrackCount() const;
  void SelectTrack(int16_t n);
  void FlushTrack();
  void LoadRawTrack(int16_t n, uint8_t* buf);
  void ReadTrack(int16_t n, uint8_t* buf);
  void WriteTrack(int16_t n, const uint8_t* buf);
  void ReadBytes(int32_t address, uint16_t count, void* buf);
  void WriteBytes(int32_t address, uint16_t count, const void* buf);

  // Raw format.
  bool DetectRaw();
  void FindBootSector();
  // The track table of a raw image: the first track_count sides one after
  // another from DataOffset, track_size bytes each; every side after them
  // stores nothing and lies at end_position.
  void LayOutRawTracks(uint16_t track_count, uint16_t track_size, int32_t end_position);

  // FAT copies.
  uint16_t FatSize() const;
  void LoadFats();
  void StoreFats();

  // Compressed format.
  bool OpenCompressed();
  void ReadCompressedTrack(uint16_t track, uint8_t* buffer);
  void ExpandTrack(uint8_t* buffer, uint16_t stored_length);

  // IMD format. OpenImd is false for a file without the signature; for one
  // with it, true, and Status tells whether it is usable.
  bool OpenImd();
  void ReadImdTrack(uint16_t track, uint8_t* buffer);
  // Whether sector `index` (from 0, in disk order) of an open IMD has no
  // data in the file: an unavailable record or none at all.
  bool ImdSectorUnread(uint32_t index) const;

  // Conversion and creation.
  void ConvertToRaw();
  void CreateImage(uint16_t& SizeKB);

  int32_t TrailingBytes = 0;
  uint8_t BootSector[kSectorBytes] = {};
  uint8_t* TrackBuffer = nullptr;
  int16_t CachedTrack = -1;
  uint8_t* FatBuffer = nullptr;
  uint8_t* FatCheckBuffer = nullptr;
  std::string FullName;
  trax::CompressedHeader CompressedHeader;
  int32_t DataOffset = 0;
  int16_t ImageKind = kKindUnknown;
  uint16_t OpenMode = 0;
  bool TrackDirty = false;
  TrackEntry TrackTable[kTrackSides];
  // This port's own: whether Init turned a compressed image into a raw one
  // (a second conversion waiting for the lock finds it raw already), and
  // why it failed where the code alone does not say.
  bool ConvertedToRaw = false;
  ImageNote Note = ImageNote::kNone;
  // Set by a failed Init, and by ExplainFailure after a later failure (a
  // track side that does not read); FileBytes is the file's size then.
  ImageFailure Failure = ImageFailure::kNone;
  int64_t FailureFileBytes = 0;
  // Looks at the file (through its handle, so before Done) for why the
  // recorded failure happened; stores and answers it.
  ImageFailure ExplainFailure();
  // The cause an IMD's refusal gives.
  ImageFailure ImdFailure();
  std::string TemporaryName;  // full path of the conversion's temporary file
  // An open IMD: every sector's record, what info tells of it, and why a
  // file with the signature was refused.
  ImdLayout ImdSectors;
  ImdSummary Imd;
  ImdFault ImdRefusal = ImdFault::kNone;

  // For a program that shows an image rather than copying it: with this set
  // before Init, FAT copies that differ are recorded below instead of
  // refusing the image. Init leaves the setting as it is.
  bool AcceptDifferingFats = false;
  int FatDifferingCopy = 0;        // first copy (from 1) unlike copy 0; 0 when all agree
  int32_t FatFirstDifference = 0;  // offset of its first differing byte in the copy

 protected:
  // Gives back the buffers that were obtained; safe to call twice.
  void ReleaseBuffers();

  Heap& heap_;
  Clock& clock_;

 private:
  // Every field back to its state before Init (all zero, buffers given back).
  void ResetFields();
  // The phases of ConvertToRaw (conversion.cpp), in their order; each is
  // false after a failure, which it has recorded.
  bool OpenConversionTemporary(FileStream& temporary, const std::string& temporary_name,
                               const std::string& record_name);
  bool DecodeIntoTemporary(FileStream& temporary, uint32_t& crc);
  bool StoreCopyAndRecord(FileStream& temporary, const std::string& record_name, uint32_t crc,
                          int32_t image_bytes);
  bool CopyBackFromTemporary(FileStream& temporary, int32_t raw_size);
  bool ForgetTemporary(FileStream& temporary, const std::string& temporary_name,
                       const std::string& record_name);
  // A header whose cylinder count and sectors per track a compressed image
  // can have: its data, not its header, was cut short.
  bool CompressedHeaderPlausible() const;
  // What recognition saw, for ExplainFailure: a compressed header whose
  // data the file did not hold, and the first raw boot sector found, with
  // where its FAT copies and root directory end in the file.
  bool compressed_cut_ = false;
  bool raw_found_ = false;
  int64_t raw_fat_end_ = 0;
  int64_t raw_root_end_ = 0;
  // TrackSize is 1 to 32768: a track side fits the cache.
  bool TrackSizeFits() const;
  // Count bytes from address lie within the track table's sides; otherwise
  // records Error(-1, -1) and is false.
  bool RangeFits(int32_t address, uint16_t count);
  // ReadBytes and WriteBytes: every touched track side read whole into a
  // temporary block, then copied out into `out`, or patched from `in` and
  // put back with WriteTrack.
  void TransferBytes(int32_t address, uint16_t count, uint8_t* out, const uint8_t* in);
};

// The bytes a compressed image's header takes, by its revision.
int32_t CompressedHeaderBytes(const CompressedHeader& header);
// Where the stored track sides of a compressed image end in its file: each
// length is read once, the sides are not decoded; a map that claims sides
// beyond the file's end ends at the file's end.
int64_t CompressedDataEnd(DiskImage& image);

// The container with the root directory: the type the system instantiates.
class DiskImageDir : public DiskImage {
 public:
  using DiskImage::DiskImage;
  ~DiskImageDir() override;

  void Init(const std::string& name, uint16_t mode, uint16_t& SizeKB);
  void Done() override;

  void LoadRootDir();
  void StoreRootDir();

  std::string CurrentDir;
  int16_t DirWord1 = 0;  // first directory word: 0 after construction
  int16_t DirWord2 = 0;  // second directory word: 2 after construction
  uint8_t* RootDirBuffer = nullptr;

 private:
  void ReleaseRootDir();
};

}  // namespace trax
