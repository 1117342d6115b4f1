/*
 * Shows the banner, picks the copy direction from the form of the first argument alone and passes
 * the first two arguments on; further ones are ignored. The usage text is also the way out for
 * ImageToDisk when its destination is no drive.
 */
#include "app/entry.h"

#include "app/copy.h"
#include "util/program_end.h"
#include "util/version.h"

namespace trax {

namespace {}  // namespace

void ShowBanner(Console& console) {
  console.WriteText("\r\n\r\n");
  console.WriteText("TRAX  Version ");
  console.WriteText(kTraxVersion);
  console.WriteText("  (c) 2026 die TRAX-Entwickler\r\n");
  console.WriteText("*** Fehlerberichte und Fragen: siehe README.md im Quelltext von TRAX\r\n");
  console.WriteText("*** Bitte die Dokumentationsdatei lesen.\r\n");
  console.WriteText("\r\n");
}

void ShowUsage(Console& console) {
  console.WriteText("\r\n");
  console.WriteText("Gebrauch:    TRAX.EXE <Quelle> <Ziel>\r\n");
  console.WriteText("\r\n");
  console.WriteText("Beispiele:\r\n");
  console.WriteText("   TRAX.EXE A: TEST.IMG        zieht A: in die Datei TEST.IMG ab\r\n");
  console.WriteText("   TRAX.EXE TEST.IMG A:        schreibt den Inhalt von TEST.IMG nach A:\r\n");
  console.WriteText("\r\n");
  console.WriteText("\r\n");
  EndProgram(kUsageExitValue);
}

bool IsDiskToImage(const std::string& first_argument) {
  // "A:" passes; "A" and "A:\" fail on the size, and "::" fails because its first colon is at 0.
  // Which letter it is does not matter here; DiskToImage tests that.
  return first_argument.size() == 2 && first_argument.find(':') == 1;
}

void ProgramEntry(Platform& platform, const std::vector<std::string>& arguments) {
  ShowBanner(platform.console);
  // ShowUsage does not return, so both arguments exist from here on.
  if (arguments.size() < 2) ShowUsage(platform.console);
  if (IsDiskToImage(arguments[0])) {
    DiskToImage(platform, arguments[0], arguments[1]);
  } else {
    ImageToDisk(platform, arguments[0], arguments[1]);
  }
  EndProgram(0);
}

}  // namespace trax
