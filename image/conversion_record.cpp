/*
 * Restores a disk image whose in-place conversion was broken off, and holds the helpers that name,
 * write and read the journal for it. FinishInterruptedConversion finds the temporary file and its
 * record from the image's name, parses the record, and compares the copy's size and checksum and
 * the image's identity with it. The image is written once all of that agrees; until then a
 * mismatch leaves the files untouched. Both files stay until the image has been synced, so a
 * failed run can be repeated from the start.
 */
#include "image/conversion_record.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace trax {

namespace {

constexpr char kRecordHeading[] = "traximg conversion record 1\n";
constexpr uint32_t kPieceBytes = 32768;
// A write cut short (a full disk): "Fehler beim Schreiben in den
// Diskettenabzug %s".
constexpr uint16_t kShortWrite = static_cast<uint16_t>(-5);

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  // "a.img" gives ".", "/a.img" gives "/" and "disks/a.img" gives "disks".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// A whole small file, or nothing.
std::optional<std::string> ReadWhole(FileSystem& files, int handle, uint64_t limit) {
  // The size is found by seeking to the end and held against the limit before the buffer is
  // allocated; the second seek is needed so that reading begins at byte 0.
  const FileSystem::SeekResult end = files.Seek(handle, 0, SeekFrom::kEnd);
  if (end.dos_error != 0 || static_cast<uint64_t>(end.position) > limit) return std::nullopt;
  if (files.Seek(handle, 0, SeekFrom::kStart).dos_error != 0) return std::nullopt;
  std::string text(static_cast<size_t>(end.position), '\0');
  const FileSystem::IoResult got =
      files.Read(handle, text.data(), static_cast<uint32_t>(text.size()));
  // A short read counts as failure, so a caller never parses or checksums a text padded with the
  // zeros of the buffer.
  if (got.dos_error != 0 || got.count != text.size()) return std::nullopt;
  return text;
}

// Closes the handles it was given when it goes.
class Handles {
 public:
  explicit Handles(FileSystem& files) : files_(files) {}
  ~Handles() {
    for (const int handle : handles_) files_.Close(handle);
  }
  // A copy would close the same handles a second time.
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  // Passes the handle through and ignores a negative one, which stands for a failed open.
  int Keep(int handle) {
    if (handle >= 0) handles_.push_back(handle);
    return handle;
  }

 private:
  FileSystem& files_;
  std::vector<int> handles_;
};

}  // namespace

std::string TemporaryFileFor(FileSystem& files, const std::string& image_name) {
  const std::string folder = FolderOf(image_name);
  if (!files.KeepsDataOverPowerLoss(".") && files.KeepsDataOverPowerLoss(folder)) {
    // The root folder is turned into an empty string so the name becomes "/~IMG~HD~.TMP" and not
    // one with two slashes.
    return (folder == "/" ? "" : folder) + "/" + kTemporaryFileName;
  }
  return kTemporaryFileName;
}

std::string RecordBeside(const std::string& temporary_name) {
  const size_t slash = temporary_name.rfind('/');
  if (slash == std::string::npos) return kConversionRecordName;
  // The slash is kept with the folder: "disks/~IMG~HD~.TMP" becomes "disks/~IMG~HD~.REC".
  return temporary_name.substr(0, slash + 1) + kConversionRecordName;
}

std::string FormatConversionRecord(const ConversionRecord& record) {
  // Four 64-bit numbers of up to 20 digits, 8 hex digits and the labels make at most 150
  // characters, so nothing is cut off. The path has no bound and is therefore joined on outside
  // this buffer.
  char numbers[256];
  std::snprintf(numbers, sizeof numbers,
                "device %" PRIu64 "\ninode %" PRIu64 "\nimage-bytes %" PRIu64
                "\ntemporary-bytes %" PRIu64 "\ntemporary-crc32 %08" PRIx32 "\n",
                record.image.device, record.image.inode, record.image_bytes, record.temporary_bytes,
                record.temporary_crc32);
  // The path by its length, so that any name (a line end in it too) is
  // read back whole.
  return std::string(kRecordHeading) + "image " + std::to_string(record.image_path.size()) + " " +
         record.image_path + "\n" + numbers;
}

std::optional<ConversionRecord> ParseConversionRecord(const std::string& text) {
  const std::string heading = kRecordHeading;
  if (text.compare(0, heading.size(), heading) != 0) return std::nullopt;
  size_t at = heading.size();
  if (text.compare(at, 6, "image ") != 0) return std::nullopt;
  at += 6;
  size_t length = 0;
  size_t digits = 0;
  // At most six digits are taken, which keeps the length from overflowing; a seventh digit then
  // fails the test for the blank below.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
    length = length * 10 + static_cast<size_t>(text[at++] - '0');
    ++digits;
  }
  // The order of the tests matters: the subtraction cannot wrap below zero because `at` is already
  // known to lie inside the text.
  if (digits == 0 || at >= text.size() || text[at] != ' ' || text.size() - at - 1 < length) {
    return std::nullopt;
  }
  ConversionRecord record;
  // In "image 5 a.img" the length 5 takes "a.img" from behind the blank, and a line end must
  // follow directly.
  record.image_path = text.substr(at + 1, length);
  at += 1 + length;
  if (at >= text.size() || text[at] != '\n') return std::nullopt;
  const std::string rest = text.substr(at + 1);
  char end = 0;
  // Six items must be read: the five numbers and the character behind the checksum. That character
  // has to be the line end, so a record cut off within its checksum digits is refused instead of
  // giving a smaller number.
  if (std::sscanf(rest.c_str(),
                  "device %" SCNu64 "\ninode %" SCNu64 "\nimage-bytes %" SCNu64
                  "\ntemporary-bytes %" SCNu64 "\ntemporary-crc32 %8" SCNx32 "%c",
                  &record.image.device, &record.image.inode, &record.image_bytes,
                  &record.temporary_bytes, &record.temporary_crc32, &end) != 6 ||
      end != '\n') {
    return std::nullopt;
  }
  return record;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, uint32_t count) {
  // The result can be passed in again as `crc`: two pieces summed one after the other give the
  // same value as both in one call.
  return static_cast<uint32_t>(crc32(crc, data, count));
}

// `image_name` serves just to locate the temporary file. The image that gets repaired is the one
// the record names, which can be a different one when the temporary file lies in the current
// folder.
Recovery FinishInterruptedConversion(FileSystem& files, const std::string& image_name) {
  Recovery result;
  result.temporary_name = TemporaryFileFor(files, image_name);
  const std::string record_name = RecordBeside(result.temporary_name);
  if (!files.GetAttributes(record_name).exists) return result;
  // Returns the result as filled in so far, so a refusal after the record was parsed also tells
  // the image's path.
  const auto kept = [&](std::string reason) {
    result.outcome = RecoveryOutcome::kKept;
    result.reason = std::move(reason);
    return result;
  };
  if (!files.GetAttributes(result.temporary_name).exists) {
    return kept("die temporäre Datei fehlt");
  }
  // Declared ahead of the opens so that each return below closes what was opened up to then.
  Handles handles(files);
  // A conversion at work holds the temporary file: its record is its own
  // until it is done, and gone then.
  const FileSystem::OpenResult temporary = files.Open(result.temporary_name, kOpenCreateTemp);
  if (temporary.handle < 0) return kept("die temporäre Datei ist nicht zu öffnen");
  handles.Keep(temporary.handle);
  // Looked up again now that the temporary file is held: a conversion that finished between the
  // first look and the open has removed its record, and there is nothing left to do.
  if (!files.GetAttributes(record_name).exists) return result;

  const FileSystem::OpenResult record_file = files.Open(record_name, kOpenRead);
  if (record_file.handle < 0) return kept("der Vermerk ist nicht zu lesen");
  handles.Keep(record_file.handle);
  const std::optional<std::string> text = ReadWhole(files, record_file.handle, 65536);
  const std::optional<ConversionRecord> record = text ? ParseConversionRecord(*text) : std::nullopt;
  if (!record) return kept("der Vermerk ist keiner von traximg");
  result.image_path = record->image_path;

  const std::optional<std::string> copy =
      ReadWhole(files, temporary.handle, uint64_t{1} << 26);  // far more than any floppy
  // The size is compared first, then the checksum over the whole copy, so a temporary file that
  // was cut short or used for something else is never written over an image.
  if (!copy || copy->size() != record->temporary_bytes ||
      Crc32(0, reinterpret_cast<const uint8_t*>(copy->data()),
            static_cast<uint32_t>(copy->size())) != record->temporary_crc32) {
    return kept("die temporäre Datei ist nicht die vermerkte Kopie");
  }
  const FileSystem::OpenResult image = files.Open(record->image_path, kOpenReadWrite);
  if (image.handle < 0) return kept("der Diskettenabzug ist nicht zu öffnen");
  handles.Keep(image.handle);
  // The lock comes before the identity check and the first write, so another program that honours
  // it is not using the image while it is overwritten.
  if (files.Lock(image.handle, LockKind::kExclusive) != 0) {
    return kept("der Diskettenabzug bleibt von einem anderen Programm gesperrt");
  }
  // Path alone is not enough, since a new file may have taken the name. An image whose identity
  // cannot be told gives an empty optional, which is unequal too and ends in kKept.
  if (files.Identity(image.handle) != std::optional<FileIdentity>(record->image)) {
    return kept("unter dem Namen liegt eine andere Datei als bei der Umwandlung");
  }

  const auto failed = [&](uint16_t code) {
    result.outcome = RecoveryOutcome::kFailed;
    result.dos_error = code;
    return result;
  };
  if (const uint16_t error = files.Seek(image.handle, 0, SeekFrom::kStart).dos_error; error != 0) {
    return failed(error);
  }
  // Goes through the copy in pieces of 32768 bytes with a shorter last one: 70000 bytes are
  // written as 32768, 32768 and 4464.
  for (size_t at = 0; at < copy->size(); at += kPieceBytes) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(kPieceBytes, copy->size() - at));
    const FileSystem::IoResult put = files.Write(image.handle, copy->data() + at, count);
    if (put.dos_error != 0) return failed(put.dos_error);
    if (put.count != count) return failed(kShortWrite);
  }
  // By DOS convention a write of zero bytes sets the file's end at the current position, here
  // right behind the copy, so no tail of a longer image is left.
  if (const uint16_t error = files.Write(image.handle, nullptr, 0).dos_error; error != 0) {
    return failed(error);
  }
  // The image has to be on storage before the record and the copy are deleted, as they are the
  // means to repeat the work.
  if (const uint16_t error = files.Sync(image.handle); error != 0) return failed(error);
  // The record goes first, and its going is stored: a leftover temporary
  // file without it is only a stale copy.
  files.Delete(record_name);
  files.SyncFolderOf(record_name);
  files.Delete(result.temporary_name);
  result.outcome = RecoveryOutcome::kFinished;
  return result;
}

}  // namespace trax
