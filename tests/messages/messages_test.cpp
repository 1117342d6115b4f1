#include "messages/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "messages/codes.h"
#include "platform/file_system.h"
#include "support/fake_console.h"
#include "util/program_end.h"

namespace trax {
namespace {

using testing::FakeConsole;

// Runs FatalError and returns the exit status it ended with (-1: returned).
int RunFatalError(FakeConsole& console, int16_t code, const std::string& name) {
  try {
    FatalError(console, code, name);
  } catch (const ProgramEnd& end) {
    return ExitStatus(end.exit_value);
  }
  return -1;
}

std::string Replace(std::string text, const std::string& name) {
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

struct CatalogueCase {
  int signed_code;
  int unsigned_code;
  int exit_status;
  const char* text;
};

void PrintTo(const CatalogueCase& c, std::ostream* os) {
  *os << c.signed_code << " \"" << c.text << '"';
}

// The catalogue as published, with both forms of each code and the status
// the shell sees.
const CatalogueCase kCatalogueCases[] = {
    {-1, 65535, 255, "Ungültiger Diskettenabzug %s"},
    {-2, 65534, 254, "Ungültige File Allocation Tables"},
    {-3, 65533, 253, "Diskettenabzug %s konnte nicht geöffnet werden"},
    {-4, 65532, 252, "Fehler beim Lesen aus dem Diskettenabzug %s"},
    {-5, 65531, 251, "Fehler beim Schreiben in den Diskettenabzug %s"},
    {-6, 65530, 250, "Ungültiger Diskettenabzugs-Pointer"},
    {-7, 65529, 249, "Fehler beim Erstellen von %s im Diskettenabzug"},
    {-8, 65528, 248, "Fehler beim Öffnen von %s im Diskettenabzug"},
    {-10, 65526, 246, "Fehler beim Lesen von %s im Diskettenabzug"},
    {-11, 65525, 245, "Fehler beim Schreiben von %s im Diskettenabzug"},
    {-12, 65524, 244, "Versuch, über das Dateiende von %s im Diskettenabzug hinauszulesen"},
    {-13, 65523, 243, "Diskettenabzug voll"},
    {-14, 65522, 242, "Ungültige Positionierung von %s im Diskettenabzug"},
    {-15, 65521, 241, "%s im Diskettenabzug konnte nicht umbenannt werden"},
    {-16, 65520, 240, "Löschen von %s im Diskettenabzug fehlgeschlagen"},
    {-17, 65519, 239, "Ungültige Zeitangabe"},
    {-18, 65518, 238, "Ungültiges Dateiattribut"},
    {-19, 65517, 237, "Ungültige Pfadangabe %s"},
    {-20, 65516, 236, "Fehler beim Erstellen des Verzeichnisses %s im Diskettenabzug"},
    {-21, 65515, 235, "Fehler beim Entfernen des Verzeichnisses %s im Diskettenabzug"},
    {-22, 65514, 234, "Keine weiteren Dateien im Diskettenabzug gefunden"},
    {-23, 65513, 233, "Zu viele Dateien im RootDir des Diskettenabzuges"},
    {-24, 65512, 232, "Zugriff auf %s verweigert"},
    {-36, 65500, 220, "Programm beendet"},
    {-536, 65000, 232, "Ungenügender Arbeitsspeicher"},
    {1, 1, 1, "Ungültiger DOS-Funktionscode"},
    {2, 2, 2, "Datei %s nicht gefunden"},
    {3, 3, 3, "Pfad %s nicht gefunden"},
    {4, 4, 4, "Zu viele Dateien geöffnet"},
    {5, 5, 5, "Zugriff auf Datei %s verweigert"},
    {6, 6, 6, "Ungültiges Datei-Handle"},
    {12, 12, 12, "Ungültiger Zugriffscode"},
    {15, 15, 15, "Ungültiges Laufwerk %s"},
    {16, 16, 16, "Aktuelles Verzeichnis kann nicht gelöscht werden"},
    {17, 17, 17, "Umbenennen über Laufwerke hinweg nicht erlaubt"},
    {18, 18, 18, "Keine weiteren Dateien"},
    {100, 100, 100, "Lesefehler von Diskette/Platte %s"},
    {101, 101, 101, "Schreibfehler auf Diskette/Platte %s"},
    {102, 102, 102, "Dateivariable ist keiner Datei zugeordnet"},
    {103, 103, 103, "Datei %s nicht geöffnet"},
    {104, 104, 104, "Datei %s nicht für Eingabe geöffnet"},
    {105, 105, 105, "Datei %s nicht für Ausgabe geöffnet"},
    {106, 106, 106, "Ungültiges numerisches Format"},
    {150, 150, 150, "Diskette %s ist schreibgeschützt"},
    {151, 151, 151, "Peripheriegerät nicht bekannt/nicht angeschlossen"},
    {152, 152, 152, "Laufwerk %s nicht bereit"},
    {154, 154, 154, "CRC-Fehler in Daten"},
    {156, 156, 156, "Seek-Fehler auf Diskette/Platte %s"},
    {157, 157, 157, "Unbekanntes Sektorformat"},
    {158, 158, 158, "Sektor nicht gefunden"},
    {159, 159, 159, "Drucker hat kein Papier"},
    {160, 160, 160, "Fehler beim Schreiben auf Peripheriegerät"},
    {161, 161, 161, "Fehler beim Lesen von einem Peripheriegerät"},
    {162, 162, 162, "Hardware-Fehler"},
    {200, 200, 200, "Division durch Null"},
    {201, 201, 201, "Bereichsüberschreitung"},
    {202, 202, 202, "Stack-Überlauf"},
    {203, 203, 203, "Heap-Überlauf"},
    {204, 204, 204, "Ungültige Zeiger-Operation"},
    {205, 205, 205, "Überlauf bei Gleitkomma-Operation"},
    {206, 206, 206, "Unterlauf bei Gleitkomma-Operation"},
    {207, 207, 207, "Fehler bei Gleitkomma-Operation"},
    {208, 208, 208, "Overlay-Manager nicht installiert"},
    {209, 209, 209, "Lesefehler bei Overlay-Datei"},
    {210, 210, 210, "Objekt nicht initialisiert"},
    {211, 211, 211, "Aufruf einer abstrakten Methode"},
    {212, 212, 212, "Fehler bei Stream-Registrierung"},
    {213, 213, 213, "Collection-Index außerhalb des gültigen Bereichs"},
    {214, 214, 214, "Collection-Überlauf"},
    {215, 215, 215, "Arithmetik-Überlauf"},
    {216, 216, 216, "Schutzfehler"},
};

class CatalogueTest : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(CatalogueTest, BothFormsSelectTheTextAndTheReportEndsWithTheCode) {
  const CatalogueCase& c = GetParam();
  EXPECT_EQ(ErrorMessage(static_cast<uint16_t>(c.signed_code)), c.text);
  EXPECT_EQ(ErrorMessage(static_cast<uint16_t>(c.unsigned_code)), c.text);

  FakeConsole console;
  EXPECT_EQ(RunFatalError(console, static_cast<int16_t>(c.unsigned_code), "A:\\X.IMG"),
            c.exit_status);
  EXPECT_EQ(console.output, "\r\n" + Replace(c.text, "A:\\X.IMG") + "\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(AllCodes, CatalogueTest, ::testing::ValuesIn(kCatalogueCases),
                         [](const ::testing::TestParamInfo<CatalogueCase>& row) {
                           int code = row.param.signed_code;
                           return (code < 0 ? "Minus" + std::to_string(-code)
                                            : std::to_string(code));
                         });

TEST(CatalogueTest, HoldsExactlyTheSeventyOneCodes) {
  int known = 0;
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    if (ErrorMessage(static_cast<uint16_t>(code)) != "Unbekannter Fehler") ++known;
  }
  EXPECT_EQ(known, 71);
  EXPECT_EQ(std::size(kCatalogueCases), 71u);
}

struct UnknownCase {
  int code;
  int exit_status;
};

class UnknownCodeTest : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownCodeTest, PrintsUnknownErrorAndEndsWithTheLowByte) {
  FakeConsole console;
  EXPECT_EQ(RunFatalError(console, static_cast<int16_t>(GetParam().code), "NAME"),
            GetParam().exit_status);
  EXPECT_EQ(console.output, "\r\nUnbekannter Fehler\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Codes, UnknownCodeTest,
                         ::testing::Values(UnknownCase{8, 8}, UnknownCase{-9, 247},
                                           UnknownCase{60000, 96}, UnknownCase{7, 7},
                                           UnknownCase{153, 153}));

TEST(FatalErrorTest, CodeZeroReturnsWithoutOutput) {
  FakeConsole console;
  EXPECT_EQ(RunFatalError(console, 0, "A:\\X.IMG"), -1);
  EXPECT_EQ(console.output, "");
}

TEST(FatalErrorTest, EmptyNameLeavesTheBlanksAroundIt) {
  FakeConsole console;
  EXPECT_EQ(RunFatalError(console, 2, ""), 2);
  EXPECT_EQ(console.output, "\r\nDatei  nicht gefunden\r\n\r\n");
}

TEST(FatalErrorTest, NameHoldingPercentIsWrittenUnchanged) {
  FakeConsole console;
  EXPECT_EQ(RunFatalError(console, 3, "C:\\100%s\\%"), 3);
  EXPECT_EQ(console.output, "\r\nPfad C:\\100%s\\% nicht gefunden\r\n\r\n");
}

TEST(FatalErrorTest, RenameMessageBeginsWithTheName) {
  FakeConsole console;
  EXPECT_EQ(RunFatalError(console, -15, "/tmp/A.IMG"), 241);
  EXPECT_EQ(console.output,
            "\r\n/tmp/A.IMG im Diskettenabzug konnte nicht umbenannt werden\r\n\r\n");
}

// Names are written through WriteName, texts through WriteText, so the real
// console transcodes the text and never the name.
class SplittingConsole : public Console {
 public:
  void WriteText(std::string_view text) override { texts.append(text); }
  void WriteName(std::string_view bytes) override { names.append(bytes); }
  void WriteErrorText(std::string_view) override {}
  void WriteErrorName(std::string_view) override {}
  void ReadLine() override {}
  bool OutputIsTerminal() override { return false; }
  std::optional<std::string> ReadInputLine() override { return std::nullopt; }
  bool InputIsTerminal() override { return false; }
  std::string texts;
  std::string names;
};

TEST(FatalErrorTest, NameGoesThroughWriteName) {
  SplittingConsole console;
  try {
    FatalError(console, -3, "\x84.IMG");
  } catch (const ProgramEnd&) {
  }
  EXPECT_EQ(console.names, "\x84.IMG");
  EXPECT_EQ(console.texts, "\r\nDiskettenabzug  konnte nicht geöffnet werden\r\n\r\n");
}

}  // namespace
// Each code the programs report by name is the catalogue row it says.
TEST(CatalogueCodesTest, NamedCodesAreTheirRows) {
  const struct {
    int32_t code;
    std::string_view text;
  } rows[] = {
      {kErrInvalidImage, "Ungültiger Diskettenabzug %s"},
      {kErrInvalidFats, "Ungültige File Allocation Tables"},
      {kErrImageReadFailed, "Fehler beim Lesen aus dem Diskettenabzug %s"},
      {kErrImageWriteFailed, "Fehler beim Schreiben in den Diskettenabzug %s"},
      {kErrNoMemory, "Ungenügender Arbeitsspeicher"},
      {kCodeInvalidDrive, "Ungültiges Laufwerk %s"},
      {kCodeDiskWriteFailed, "Schreibfehler auf Diskette/Platte %s"},
      {kCodeDriveNotReady, "Laufwerk %s nicht bereit"},
      {kDosTooManyOpenFiles, "Zu viele Dateien geöffnet"},
      {kDosAccessDenied, "Zugriff auf Datei %s verweigert"},
      {kDosBadAccessCode, "Ungültiger Zugriffscode"},
      {kCodeNoTrackBuffer, "Unbekannter Fehler"},
      {kCodeUnknownFailure, "Unbekannter Fehler"},
      {kErrNoCode, "Unbekannter Fehler"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ErrorMessage(static_cast<uint16_t>(row.code)), row.text) << row.code;
  }
}

}  // namespace trax
