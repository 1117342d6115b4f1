#include "app/image_note.h"

#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {}  // namespace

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

void RefuseSelfCopy(Console& console, const std::string& image_name, const std::string& drive) {
  console.WriteErrorText("Das Laufwerk ");
  console.WriteErrorName(drive);
  console.WriteErrorText(" ist der Diskettenabzug selbst; es wird nichts kopiert.\r\n");
  FatalError(console, static_cast<int16_t>(kDosAccessDenied), image_name);
  EndProgram(static_cast<int16_t>(kDosAccessDenied));  // not reached: FatalError ends the program
}

}  // namespace trax
