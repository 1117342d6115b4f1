#include "messages/messages.h"

#include <algorithm>

#include "util/program_end.h"

namespace trax {

namespace {

struct CatalogueRow {
  int16_t code;  // signed form; a caller's unsigned form matches in 16 bits
  std::string_view text;
};

// One row per code, in the order of the ranges: the image container's own
// codes, DOS error numbers, file input and output, device errors met during a
// file operation, failures of the running program.
constexpr CatalogueRow kCatalogue[] = {
    {-1, "Ungültiger Diskettenabzug %s"},
    {-2, "Ungültige File Allocation Tables"},
    {-3, "Diskettenabzug %s konnte nicht geöffnet werden"},
    {-4, "Fehler beim Lesen aus dem Diskettenabzug %s"},
    {-5, "Fehler beim Schreiben in den Diskettenabzug %s"},
    {-6, "Ungültiger Diskettenabzugs-Pointer"},
    {-7, "Fehler beim Erstellen von %s im Diskettenabzug"},
    {-8, "Fehler beim Öffnen von %s im Diskettenabzug"},
    {-10, "Fehler beim Lesen von %s im Diskettenabzug"},
    {-11, "Fehler beim Schreiben von %s im Diskettenabzug"},
    {-12, "Versuch, über das Dateiende von %s im Diskettenabzug hinauszulesen"},
    {-13, "Diskettenabzug voll"},
    {-14, "Ungültige Positionierung von %s im Diskettenabzug"},
    {-15, "%s im Diskettenabzug konnte nicht umbenannt werden"},
    {-16, "Löschen von %s im Diskettenabzug fehlgeschlagen"},
    {-17, "Ungültige Zeitangabe"},
    {-18, "Ungültiges Dateiattribut"},
    {-19, "Ungültige Pfadangabe %s"},
    {-20, "Fehler beim Erstellen des Verzeichnisses %s im Diskettenabzug"},
    {-21, "Fehler beim Entfernen des Verzeichnisses %s im Diskettenabzug"},
    {-22, "Keine weiteren Dateien im Diskettenabzug gefunden"},
    {-23, "Zu viele Dateien im RootDir des Diskettenabzuges"},
    {-24, "Zugriff auf %s verweigert"},
    {-36, "Programm beendet"},
    {-536, "Ungenügender Arbeitsspeicher"},
    {1, "Ungültiger DOS-Funktionscode"},
    {2, "Datei %s nicht gefunden"},
    {3, "Pfad %s nicht gefunden"},
    {4, "Zu viele Dateien geöffnet"},
    {5, "Zugriff auf Datei %s verweigert"},
    {6, "Ungültiges Datei-Handle"},
    {12, "Ungültiger Zugriffscode"},
    {15, "Ungültiges Laufwerk %s"},
    {16, "Aktuelles Verzeichnis kann nicht gelöscht werden"},
    {17, "Umbenennen über Laufwerke hinweg nicht erlaubt"},
    {18, "Keine weiteren Dateien"},
    {100, "Lesefehler von Diskette/Platte %s"},
    {101, "Schreibfehler auf Diskette/Platte %s"},
    {102, "Dateivariable ist keiner Datei zugeordnet"},
    {103, "Datei %s nicht geöffnet"},
    {104, "Datei %s nicht für Eingabe geöffnet"},
    {105, "Datei %s nicht für Ausgabe geöffnet"},
    {106, "Ungültiges numerisches Format"},
    {150, "Diskette %s ist schreibgeschützt"},
    {151, "Peripheriegerät nicht bekannt/nicht angeschlossen"},
    {152, "Laufwerk %s nicht bereit"},
    {154, "CRC-Fehler in Daten"},
    {156, "Seek-Fehler auf Diskette/Platte %s"},
    {157, "Unbekanntes Sektorformat"},
    {158, "Sektor nicht gefunden"},
    {159, "Drucker hat kein Papier"},
    {160, "Fehler beim Schreiben auf Peripheriegerät"},
    {161, "Fehler beim Lesen von einem Peripheriegerät"},
    {162, "Hardware-Fehler"},
    {200, "Division durch Null"},
    {201, "Bereichsüberschreitung"},
    {202, "Stack-Überlauf"},
    {203, "Heap-Überlauf"},
    {204, "Ungültige Zeiger-Operation"},
    {205, "Überlauf bei Gleitkomma-Operation"},
    {206, "Unterlauf bei Gleitkomma-Operation"},
    {207, "Fehler bei Gleitkomma-Operation"},
    {208, "Overlay-Manager nicht installiert"},
    {209, "Lesefehler bei Overlay-Datei"},
    {210, "Objekt nicht initialisiert"},
    {211, "Aufruf einer abstrakten Methode"},
    {212, "Fehler bei Stream-Registrierung"},
    {213, "Collection-Index außerhalb des gültigen Bereichs"},
    {214, "Collection-Überlauf"},
    {215, "Arithmetik-Überlauf"},
    {216, "Schutzfehler"},
};

constexpr std::string_view kUnknownError = "Unbekannter Fehler";

// Length of the UTF-8 sequence that starts with `lead`, so the character
// after a "%" is dropped whole.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string_view ErrorMessage(uint16_t code) {
  for (const CatalogueRow& row : kCatalogue) {
    if (static_cast<uint16_t>(row.code) == code) return row.text;
  }
  return kUnknownError;
}

void FatalError(Console& console, int16_t code, const std::string& name) {
  if (code == 0) return;
  WriteFatalReport(console, code, name);
  EndProgram(static_cast<uint16_t>(code));
}

void WriteFatalReport(Console& console, int16_t code, const std::string& name) {
  console.WriteText("\r\n");
  std::string_view text = ErrorMessage(static_cast<uint16_t>(code));
  while (!text.empty()) {
    size_t percent = text.find('%');
    if (percent == std::string_view::npos) {
      console.WriteText(text);
      break;
    }
    console.WriteText(text.substr(0, percent));
    // The name goes out as it is, never scanned for a "%" of its own.
    console.WriteName(name);
    text.remove_prefix(percent + 1);
    if (!text.empty()) {
      text.remove_prefix(
          std::min(text.size(), SequenceLength(static_cast<unsigned char>(text[0]))));
    }
  }
  console.WriteText("\r\n\r\n");
}

}  // namespace trax
