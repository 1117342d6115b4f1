/*
 * Puts into words, on standard error, what the numeric codes of an image cannot say: why it was
 * refused, which file is in the way or must be kept, and which sectors were never read. When
 * opening fails, ImageToDisk writes the note first, then the failure, then the coded report that
 * ends the program. The unread list comes only for an image that opened and fits the disk. Except
 * for the self-copy refusal, the functions here return and leave ending the program to the caller.
 */
#include "app/image_note.h"

#include "geometry/geometry.h"
#include "image/bpb.h"
#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {}  // namespace

// Walks all track sides and gathers the places in a string first, because the total has to stand
// in front of them. Neighbouring unread sectors are merged into ranges to keep the list short.
void WriteUnreadNote(Console& console, const DiskImage& image) {
  const Bpb b = ReadBpb(image.BootSector);
  const uint16_t sides = image.TrackCount();
  std::string places;
  uint32_t unread = 0;
  for (uint16_t side = 0; side < sides; ++side) {
    std::string numbers;
    // The step is left out of the loop head because a run of unread sectors advances `s` by its
    // whole length.
    for (uint16_t s = 0; s < b.sectors_per_track;) {
      // Unread sectors are looked up by their number on the whole disk, counted from 0: with 18
      // sectors per track, side 3 starts at 54.
      const uint32_t first = uint32_t{side} * b.sectors_per_track;
      if (!image.ImdSectorUnread(first + s)) {
        ++s;
        continue;
      }
      // `last` ends on the final sector of the run. The bound is tested before the lookup, so a
      // run stops at the end of its track side and never takes in sectors of the next one.
      uint16_t last = s;
      while (last + 1 < b.sectors_per_track && image.ImdSectorUnread(first + last + 1)) ++last;
      // Both ends count: a run from `s` = 4 to `last` = 6 adds 3.
      unread += last - s + 1u;
      if (!numbers.empty()) numbers += ", ";
      // Sectors are shown counted from 1, so that run reads "5-7"; a run of one sector gets no
      // dash.
      numbers += std::to_string(s + 1);
      if (last > s) numbers += "-" + std::to_string(last + 1);
      s = static_cast<uint16_t>(last + 1);
    }
    // A side that was read completely gets no line.
    if (numbers.empty()) continue;
    // Uses the same placing as the copy loop, so the cylinder and head match the ones in the
    // progress text.
    const TrackSidePlace place = GeometryOfBpb(b).PlaceOf(side);
    places += "  Spur " + std::to_string(place.cylinder) + ", Seite " + std::to_string(place.head) +
              ": Sektor " + numbers + "\r\n";
  }
  if (unread == 0) return;
  console.WriteErrorText(
      std::to_string(unread) +
      (unread == 1 ? " Sektor des Abzugs wurde" : " Sektoren des Abzugs wurden") +
      " nie gelesen; an ihrer Stelle steht die Markierung ungelesener"
      " Sektoren:\r\n" +
      places);
}

void WriteImageNote(Console& console, const DiskImage& image, const std::string& image_name) {
  // There is no default case, so a compiler that checks enum switches can point out a note added
  // later without a text.
  switch (image.Note) {
    case ImageNote::kNone:
      return;
    case ImageNote::kImageBusy:
      console.WriteErrorText("Der Diskettenabzug ");
      console.WriteErrorName(image_name);
      console.WriteErrorText(" bleibt von einem anderen Programm gesperrt.\r\n");
      return;
    case ImageNote::kTemporaryInTheWay:
      console.WriteErrorText("Die temporäre Datei ");
      console.WriteErrorName(image.TemporaryName);
      console.WriteErrorText(
          " steht im Weg (fremder Besitzer, keine gewöhnliche Datei, mehrere Namen,"
          " der Abzug selbst oder gesperrt); der Abzug bleibt unverändert.\r\n");
      return;
    case ImageNote::kTemporaryNotMade:
      console.WriteErrorText("Die temporäre Datei ");
      console.WriteErrorName(image.TemporaryName);
      console.WriteErrorText(
          " kann im aktuellen Verzeichnis nicht angelegt werden; der Abzug bleibt "
          "unverändert.\r\n");
      return;
    case ImageNote::kNoRoomForRaw:
      // This case names the image alone; no temporary file is mentioned because the user has none
      // to deal with.
      console.WriteErrorText("Kein Platz für den Abzug im Rohformat; ");
      console.WriteErrorName(image_name);
      console.WriteErrorText(" bleibt unverändert.\r\n");
      return;
    // The one note that names two files: the image can no longer be relied on, and the temporary
    // file holds the complete copy. Mixing up the two names would lead the user to delete the good
    // one.
    case ImageNote::kRawOnlyInTemporary:
      console.WriteErrorText("Die temporäre Datei ");
      console.WriteErrorName(image.TemporaryName);
      console.WriteErrorText(
          " ist der vollständige Abzug im Rohformat und muss aufbewahrt werden; ");
      console.WriteErrorName(image_name);
      console.WriteErrorText(" ist unvollständig.\r\n");
      return;
  }
}

// Returns the words in two parts so that the caller can send the name between them through
// WriteErrorName, which keeps names apart from texts. `file_bytes` appears only in the messages
// about files that are too short or cut off.
std::optional<FailureWords> ImageFailureWords(ImageFailure failure, int64_t file_bytes) {
  const std::string invalid = "Ungültiger Diskettenabzug ";
  // Starts with a colon and a blank so the raw-format messages can use it as it stands. The
  // compressed and IMD messages have their own colon and drop these two characters with substr(2):
  // 1000 bytes give ": ein IMD, nach 1000 Bytes abgeschnitten."
  const std::string cut = ": nach " + std::to_string(file_bytes) + " Bytes abgeschnitten";
  switch (failure) {
    case ImageFailure::kNone:
      // Leaves the switch for the empty result at the end, on which WriteImageFailure prints
      // nothing.
      break;
    case ImageFailure::kEmpty:
      return FailureWords{invalid, ": die Datei ist leer."};
    case ImageFailure::kTooShort:
      return FailureWords{invalid, ": mit " + std::to_string(file_bytes) +
                                       " Bytes zu kurz für einen Bootsektor (512 Bytes)."};
    case ImageFailure::kNotAnImage:
      return FailureWords{invalid,
                          ": kein Bootsektor zu finden, die Datei ist kein Diskettenabzug."};
    case ImageFailure::kCompressedCut:
      return FailureWords{invalid, ": ein komprimierter Abzug, " + cut.substr(2) + "."};
    case ImageFailure::kRawCutInFat:
      return FailureWords{invalid, cut + ", mitten in der FAT."};
    case ImageFailure::kRawCutInRoot:
      return FailureWords{invalid, cut + ", mitten im Stammverzeichnis."};
    case ImageFailure::kRawCut:
      return FailureWords{invalid, cut + ", vor dem Ende der Diskette."};
    case ImageFailure::kUnreadable:
      return FailureWords{"Der Diskettenabzug ",
                          " ist nicht lesbar: das System meldet einen Fehler beim Lesen."};
    case ImageFailure::kImdCut:
      return FailureWords{invalid, ": ein IMD, " + cut.substr(2) + "."};
    case ImageFailure::kImdMode:
      return FailureWords{invalid, ": ein IMD mit einer Spur in unbekanntem Modus (über 5)."};
    case ImageFailure::kImdCylinder:
      return FailureWords{invalid, ": ein IMD mit einem Zylinder außerhalb der Diskette."};
    case ImageFailure::kImdHead:
      return FailureWords{invalid, ": ein IMD mit einem anderen Kopf als 0 und 1."};
    case ImageFailure::kImdSectorCount:
      return FailureWords{invalid, ": ein IMD mit mehr als 36 Sektoren auf einer Spur."};
    case ImageFailure::kImdSizeCode:
      return FailureWords{invalid,
                          ": ein IMD mit einem unbekannten Code der Sektorgröße (über 6)."};
    case ImageFailure::kImdSectorSize:
      return FailureWords{invalid, ": ein IMD mit Sektoren von anderer Größe als 512 Bytes."};
    case ImageFailure::kImdSectorNumber:
      return FailureWords{invalid, ": ein IMD mit einer Sektornummer außerhalb der Spur."};
    case ImageFailure::kImdSectorTwice:
      return FailureWords{invalid, ": ein IMD mit einer Sektornummer zweimal auf einer Spur."};
    case ImageFailure::kImdTrackTwice:
      return FailureWords{invalid, ": ein IMD mit einer Spur zweimal."};
    case ImageFailure::kImdRecordKind:
      return FailureWords{invalid, ": ein IMD mit einer unbekannten Art Sektordaten (über 8)."};
    case ImageFailure::kImdGeometry:
      return FailureWords{invalid,
                          ": ein IMD, dessen Spuren zu keiner Diskette seines Bootsektors oder "
                          "eines Standardformats passen."};
  }
  return std::nullopt;
}

void WriteImageFailure(Console& console, const DiskImage& image, const std::string& image_name) {
  // The byte count comes from the image object, so it has to be the one recorded with this
  // failure.
  const std::optional<FailureWords> words =
      ImageFailureWords(image.Failure, image.FailureFileBytes);
  if (!words) return;
  console.WriteErrorText(words->before);
  console.WriteErrorName(image_name);
  console.WriteErrorText(words->after + "\r\n");
}

void RefuseSelfCopy(Console& console, const std::string& image_name, const std::string& drive) {
  console.WriteErrorText("Das Laufwerk ");
  console.WriteErrorName(drive);
  console.WriteErrorText(" ist der Diskettenabzug selbst; es wird nichts kopiert.\r\n");
  // The explanation above comes first because the report gives only the general code; the same
  // code then becomes the exit value.
  WriteErrorReport(console, static_cast<int16_t>(kDosAccessDenied), image_name);
  EndProgram(kDosAccessDenied);
}

}  // namespace trax
