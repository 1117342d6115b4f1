#include "app/image_note.h"

#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {
constexpr int16_t kCodeAccessDenied = 5;
}  // namespace

void WriteImageNote(Console& console, const DiskImage& image, const std::string& image_name) {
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
    case ImageNote::kNoRoomForRaw:
      console.WriteErrorText("Kein Platz für den Abzug im Rohformat; ");
      console.WriteErrorName(image_name);
      console.WriteErrorText(" bleibt unverändert.\r\n");
      return;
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

std::optional<FailureWords> ImageFailureWords(ImageFailure failure, int64_t file_bytes) {
  const std::string invalid = "Ungültiger Diskettenabzug ";
  const std::string cut = ": nach " + std::to_string(file_bytes) + " Bytes abgeschnitten";
  switch (failure) {
    case ImageFailure::kNone:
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
  }
  return std::nullopt;
}

void WriteImageFailure(Console& console, const DiskImage& image, const std::string& image_name) {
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
  FatalError(console, kCodeAccessDenied, image_name);
  EndProgram(kCodeAccessDenied);  // not reached: FatalError ends the program
}

}  // namespace trax
